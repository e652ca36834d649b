#pragma once

#include <cstddef>
#include <cstdint>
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
public:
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
    class Segment {
    public:
        std::size_t count() const { return wide() ? wideEnds.size() : narrowEnds.size(); }
        std::string_view text(std::size_t local) const {
            const std::size_t from = local == 0 ? 0 : end(local - 1);
            return std::string_view(chars.data() + from, end(local) - from);
        }
        void prefetchEnd(std::size_t local) const {
            if (wide()) {
                __builtin_prefetch(wideEnds.data() + local);
            } else {
                __builtin_prefetch(narrowEnds.data() + local);
            }
        }
        std::size_t byteSize() const { return chars.size(); }
        const char* data() const { return chars.data(); }
        void reserve(std::size_t bytes) { chars.reserve(bytes); }
        // Appends a text that does not point into this segment.
        void append(std::string_view text);
        // Appends texts that do not point into this segment, of `bytes` bytes
        // in all, with one growth of its buffers.
        void appendAll(std::span<const std::string_view> texts, std::size_t bytes);
        void shrink();
        void truncate(std::size_t count) noexcept;

    private:
        bool wide() const { return widened; }
        std::size_t end(std::size_t local) const { return wide() ? wideEnds[local] : narrowEnds[local]; }

        std::vector<char> chars;
        std::vector<std::uint16_t> narrowEnds;
        std::vector<std::uint32_t> wideEnds;
        bool widened = false;
    };

    // Appends a text that is known not to point into this column.
    void appendOwned(std::string_view text);
    // The last segment, a new one when it is full or there is none.
    Segment& segmentWithRoom();

    std::vector<Segment> segmentList;
    std::size_t textCount = 0;
    std::size_t totalBytes = 0;
};
