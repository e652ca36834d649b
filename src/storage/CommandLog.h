#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The command log: every line handed to the shell, exactly as read, kept in
// few bytes. A line is split at its blanks into tokens; its shape is the
// sequence of its tokens with each value (a canonical decimal integer, or a
// text in double quotes) left as a slot. Lines of a shape seen before are kept
// as the shape's number and the values alone, integers as variable-length
// numbers: the INSERT lines that make up most of a database file take about
// half their bytes. A line without values is kept as it is. Every line comes
// back byte for byte, blanks, tabs and carriage returns included.
class CommandLog {
public:
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.size() == 0; }

    void append(std::string_view line);
    // The same, given the line's tokens: views into the line of its runs of
    // bytes other than blanks, in order (the shell's tokenizer splits a line
    // so). A line of the shape of the line before is then encoded without
    // looking for the ends of its values again.
    void append(std::string_view line, std::span<const std::string_view> tokens);
    // The line at the index (empty when out of range). The view is valid until
    // the next call of at() or until the log changes.
    std::string_view at(std::size_t index) const;
    // Keeps the first `count` lines. Allocates nothing.
    void truncate(std::size_t count) noexcept {
        entries.truncate(count);
        repeatValues.clear();
    }

    // The values of the last line appended, when it was kept by the shape of
    // a line before it (the shape tried first) and no value holds a byte below
    // 0x21 (a blank or a control byte): views into that line of their tokens,
    // quotes included, in order. Empty otherwise.
    std::span<const std::string_view> repeatedValues() const { return repeatValues; }
    // The number of that shape. Lines of one shape differ in their values only.
    std::size_t repeatedShape() const { return lastShape; }

private:
    // The entries, packed into blocks of at most 64 KiB, so that each entry's
    // end takes two bytes: the entries from the front of a block, the ends of
    // all but its last entry from its back (the last ends where the bytes do).
    // An entry too long for a block has a block of its own. The first block
    // starts small and grows; later ones are allocated whole.
    class Entries {
    public:
        std::size_t size() const { return total; }
        // Room for an entry of at most that many bytes, at the end; the entry
        // written there is added by commit(its end). Either may allocate; an
        // entry not committed leaves the entries as they were.
        char* room(std::size_t bytes);
        void commit(const char* entryEnd);
        void append(std::string_view entry);
        std::string_view at(std::size_t index) const;
        void truncate(std::size_t count) noexcept;

    private:
        static constexpr std::size_t blockBytes = std::size_t{1} << 16;
        static constexpr std::size_t firstBlockBytes = 256;
        struct Block {
            Block() = default;
            Block(const Block& other);
            Block(Block&&) noexcept = default;
            Block& operator=(const Block& other);
            Block& operator=(Block&&) noexcept = default;
            ~Block() = default;

            std::unique_ptr<char[]> bytes;
            std::size_t capacity = 0;
            std::size_t used = 0;   // bytes of entries, from the front
            std::size_t count = 0;  // entries
            std::size_t first = 0;  // the index of its first entry
            std::size_t storedEnd(std::size_t local) const;
            std::string_view entry(std::size_t local) const;
            bool fits(std::size_t entryBytes) const;
        };
        // The block of an entry, looked for from the last one found (the log
        // is read in order).
        const Block& blockOf(std::size_t index) const;
        void startBlock(std::size_t capacity);

        std::vector<Block> blocks;
        std::size_t total = 0;
        mutable std::size_t lastFound = 0;
    };

    // Lines of more tokens than this, or when this many shapes are known, are
    // kept as they are: a bound on the memory shapes take.
    static constexpr std::size_t maxShapeTokens = 256;
    static constexpr std::size_t maxShapes = std::size_t{1} << 16;

    // Writes the line's shape into `shape` and its values into `values`;
    // false when the line has no values, or too many tokens.
    bool encode(std::string_view line, std::string& shape, std::string& values) const;
    // Appends a line not of the shape of the line before.
    void appendNewShape(std::string_view line);
    // The number of a shape, added when new; -1 when no more fit.
    std::int64_t shapeNumber(const std::string& shape);

    // A part of a shape, read out of it for the lines of the shape tried first.
    struct Part {
        char kind = 0;
        std::size_t length = 0;      // of a run of tokens that are no values
        std::size_t offset = 0;      // of the run's bytes in the shape
        std::uint64_t head = 0;      // its first (up to) eight bytes as they lie in memory, zeros after them
        std::uint64_t headMask = 0;  // those bytes' places in `head`
    };
    // The parts of shapes[lastShape], read again when another shape is tried first.
    const std::vector<Part>& lastParts();

    Entries entries;  // per line: a varint (0: as it is; n: shape n - 1), then the line or its values
    std::vector<std::string> shapes;
    std::unordered_map<std::string, std::uint32_t> shapeNumbers;
    std::size_t lastShape = 0;  // consecutive lines mostly share a shape: tried first
    std::vector<Part> parts;
    std::vector<std::string_view> repeatValues;  // repeatedValues()
    std::size_t partsOf = SIZE_MAX;              // the shape `parts` are of

    // Scratch space, kept so that appending a line allocates nothing.
    std::string shapeBuffer;
    std::string valueBuffer;
    std::string entryBuffer;
    mutable std::string rebuilt;
};
