#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A growable list of texts: the cells of a column, or the lines of the command
// log. Texts are packed into segments of a fixed number of texts, each one
// buffer of bytes with a 2- or 4-byte end offset per text, instead of one string
// object (and often one allocation) per text. Segments never move their bytes
// once full, so growing a large column never copies it whole.
//
// Indexes out of range read as the empty text and are ignored by the writers,
// so no operation reads or writes outside the texts.
class TextColumn {
    class Segment;

public:
    TextColumn() = default;
    // A copy owns its texts: it shares no segment with this column.
    TextColumn(const TextColumn& other);
    TextColumn& operator=(const TextColumn& other);
    TextColumn(TextColumn&&) noexcept = default;
    TextColumn& operator=(TextColumn&&) noexcept = default;
    ~TextColumn() = default;

    // Texts of a column kept for a reader besides the column: the texts up to
    // the one shared stay as they are for as long as a handle holds them,
    // whatever the column does next (a column that changes a shared segment
    // changes a copy of it; appends leave the texts before them as they are).
    class SharedTexts {
    public:
        SharedTexts() = default;
        // The text at the index into the segment (empty past what it holds).
        std::string_view at(std::size_t local) const;
        bool sameSegment(const SharedTexts& other) const { return storage == other.storage; }

    private:
        friend class Segment;
        explicit SharedTexts(std::shared_ptr<const void> storage) : storage(std::move(storage)) {}
        std::shared_ptr<const void> storage;  // a Segment::Storage
    };
    // The segment holding the text at the index, kept from now on at least up
    // to that text, and the text's index into it. Null when out of range.
    struct SharedText {
        SharedTexts texts;
        std::size_t local = 0;
    };
    std::optional<SharedText> share(std::size_t index);
    // The same through a handle already held: the text's index into the
    // segment when the handle holds its segment, none otherwise.
    std::optional<std::size_t> shareWith(std::size_t index, const SharedTexts& texts);

    std::size_t size() const { return textCount; }
    bool empty() const { return textCount == 0; }
    // Total bytes of all texts.
    std::size_t byteSize() const { return totalBytes; }
    // Total bytes of the first `count` texts (missing ones are empty).
    std::size_t byteSizeOfFirst(std::size_t count) const;
    // The least memory a column of that many texts of that many bytes takes.
    static std::size_t storageFor(std::size_t texts, std::size_t bytes);

    // Asks for the memory that at(index) reads first, the text's end offsets,
    // so that a later at(index) and the prefetch of its bytes find it in cache.
    void prefetchOffsets(std::size_t index) const {
        if (index < textCount) segmentList[index >> segmentBits].prefetchEnd(index & (segmentTexts - 1));
    }

    // The text at the index; the view stays valid until the column changes.
    // Inline: every operator reads cells through it.
    std::string_view at(std::size_t index) const {
        if (index >= textCount) return {};
        return segmentList[index >> segmentBits].text(index & (segmentTexts - 1));
    }

    // The text may be a view into this column.
    void append(std::string_view text);
    // The bulk appends below stop early, at a text boundary, when an interrupt
    // is requested (common/Interrupt.h): the caller then drops what they built.
    //
    // Appends the text at the index of another column (which may be this one).
    void pushFrom(const TextColumn& source, std::size_t index) { append(source.at(index)); }
    // Appends every text of another column (which may be this one), in order.
    void appendAll(const TextColumn& source);
    // Appends the texts of the source at the given indexes, in that order.
    void appendRows(const TextColumn& source, std::span<const std::size_t> indexes);
    // Appends the texts in order, a segment's worth at one growth; none may
    // point into this column.
    void appendTexts(std::span<const std::string_view> texts);
    // Appends the first `count` texts of the source (missing ones read as empty)
    // `times` times over, or each of them repeated `times` times in a row.
    void appendRepeated(const TextColumn& source, std::size_t count, std::size_t times);
    void appendEachRepeated(const TextColumn& source, std::size_t count, std::size_t times);

    void erase(std::size_t index);
    void set(std::size_t index, std::string_view text);
    // Sets every text whose flag is true to the given text, in one pass.
    void setWhere(const std::vector<bool>& rows, std::string_view text);
    // Keeps only the texts whose flag is false, in order, in one pass.
    void eraseWhere(const std::vector<bool>& rows);
    // The same two as new columns, this one unchanged: callers that change
    // several columns build them all before they change any.
    TextColumn withTextWhere(const std::vector<bool>& rows, std::string_view text) const;
    TextColumn withoutWhere(const std::vector<bool>& rows) const;
    void clear();
    // Makes the last text empty, in place, allocating nothing; false when it is
    // shared (see share) and so left as it is.
    bool emptyLast() noexcept;
    // Keeps the first `count` texts. Allocates nothing, so it can undo appends
    // that failed for want of memory.
    void truncate(std::size_t count) noexcept;

    friend bool operator==(const TextColumn& a, const TextColumn& b);

private:
    static constexpr std::size_t segmentBits = 12;
    static constexpr std::size_t segmentTexts = std::size_t{1} << segmentBits;

    // The texts of one segment. Their end offsets take two bytes each while the
    // segment holds at most 64 KiB, four bytes after that: short cells, the
    // common case, then cost two bytes of bookkeeping each.
    // Its bytes and end offsets live in a Storage that SharedTexts handles may
    // hold too; the segment keeps their addresses, so that reading a text is
    // no further away than when it held them itself.
    class Segment {
    public:
        Segment();
        Segment(Segment&&) noexcept = default;
        Segment& operator=(Segment&&) noexcept = default;
        // Copies share nothing: copy() says so where it happens.
        Segment(const Segment&) = delete;
        Segment& operator=(const Segment&) = delete;
        ~Segment() = default;
        Segment copy() const;

        std::size_t count() const { return texts; }
        std::string_view text(std::size_t local) const {
            const std::size_t from = local == 0 ? 0 : end(local - 1);
            return std::string_view(chars + from, end(local) - from);
        }
        void prefetchEnd(std::size_t local) const {
            if (widened) {
                __builtin_prefetch(wideEnds + local);
            } else {
                __builtin_prefetch(narrowEnds + local);
            }
        }
        std::size_t byteSize() const { return bytes; }
        const char* data() const { return chars; }
        void reserve(std::size_t bytes);
        // Appends a text that does not point into this segment.
        void append(std::string_view text);
        // Appends the text `count` times, or the `count` texts of another
        // segment from `from` on, in one step each.
        void appendCopies(std::string_view text, std::size_t count);
        void appendRange(const Segment& source, std::size_t from, std::size_t count);
        // Appends texts that do not point into this segment, of `length`
        // bytes in all, in one step.
        void appendAll(std::span<const std::string_view> texts, std::size_t length);
        void shrink();
        void truncate(std::size_t count) noexcept;
        void emptyLast() noexcept;
        // Texts before this many are held by a SharedTexts: kept as they are.
        std::size_t sharedTexts() const;
        SharedTexts share(std::size_t local);
        // Shares up to the text through the handle, when it holds this segment.
        bool shareWith(std::size_t local, const SharedTexts& texts);

    private:
        friend class SharedTexts;
        struct Storage {
            std::vector<char> chars;
            std::vector<std::uint16_t> narrowEnds;
            std::vector<std::uint32_t> wideEnds;
            bool widened = false;
            std::size_t sharedTexts = 0;

            std::size_t count() const { return widened ? wideEnds.size() : narrowEnds.size(); }
            // Four-byte end offsets from now on when a segment ending there needs them.
            void widenFor(std::size_t newEnd);
            // Sets the end offsets from `first` on to endOf(0), endOf(1), ...,
            // called in order, in the width the segment has.
            template <typename EndOf>
            void setEnds(std::size_t first, std::size_t count, EndOf endOf) {
                if (widened) {
                    for (std::size_t i = 0; i < count; ++i)
                        wideEnds[first + i] = static_cast<std::uint32_t>(endOf(i));
                } else {
                    for (std::size_t i = 0; i < count; ++i)
                        narrowEnds[first + i] = static_cast<std::uint16_t>(endOf(i));
                }
            }
            std::size_t end(std::size_t local) const { return widened ? wideEnds[local] : narrowEnds[local]; }
            std::string_view text(std::size_t local) const {
                const std::size_t from = local == 0 ? 0 : end(local - 1);
                return std::string_view(chars.data() + from, end(local) - from);
            }
        };
        std::size_t end(std::size_t local) const { return widened ? wideEnds[local] : narrowEnds[local]; }
        // Makes room for `count` more texts of `bytes` bytes in all, widening
        // the end offsets first when they need it; the new end offsets are
        // left for the caller to write, at the index it returns.
        std::size_t grow(std::size_t count, std::size_t bytes);
        // Takes the storage's addresses and sizes again after it changed.
        void refresh() noexcept;

        std::shared_ptr<Storage> storage;
        const char* chars = nullptr;
        const std::uint16_t* narrowEnds = nullptr;
        const std::uint32_t* wideEnds = nullptr;
        std::size_t texts = 0;
        std::size_t bytes = 0;
        bool widened = false;
    };

    // Appends a text that is known not to point into this column.
    void appendOwned(std::string_view text);
    // The last segment when it has room for a text, a new one otherwise.
    Segment& segmentWithRoom();

    // Segments are shared only with SharedTexts handles, never between columns.
    std::vector<Segment> segmentList;
    std::size_t textCount = 0;
    std::size_t totalBytes = 0;
};
