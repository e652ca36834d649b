#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/TextColumn.h"

// The command log: every line handed to the shell, exactly as read, kept in
// few bytes. A line is split at its blanks into tokens; its shape is the
// sequence of its tokens with each value (a canonical decimal integer, or a
// text in double quotes) left as a slot. Lines of a shape seen before are kept
// as the shape's number and the values alone, integers as variable-length
// numbers: the INSERT lines that make up most of a database file take about
// half their bytes. A line without values is kept as it is. Every line comes
// back byte for byte, blanks, tabs and carriage returns included.
//
// A line whose values are, in order, the cells of a row just stored (an
// INSERT's) need not keep them twice: the log can refer to the row's cells
// instead, which their columns then keep as they are (TextColumn::share).
// Consecutive such lines of one shape into one segment of cells are one run.
// The last line is held as it is until the next one comes, so that a line
// that becomes a reference is never encoded.
class CommandLog {
public:
    std::size_t size() const { return entries.size() + (holdsLast ? 1 : 0); }
    bool empty() const { return size() == 0; }

    void append(std::string_view line);
    // The line at the index (empty when out of range). The view is valid until
    // the next call of at() or until the log changes.
    std::string_view at(std::size_t index) const;
    // Keeps the first `count` lines. Allocates nothing.
    void truncate(std::size_t count) noexcept;

    // Keeps the last line as a reference to the row at the index of these
    // columns when it is the line that a shape gives with the row's cells as
    // its values, in order; false, and nothing changed, otherwise.
    bool referLastLineTo(std::span<TextColumn* const> columns, std::size_t row);
    // How many lines are kept as references (for measurements and tests).
    std::size_t referredLines() const;

    // The values of a line of the shape tried first (mostly the shape of the
    // line before): views into the line of their tokens, quotes included, in
    // order. False, and `values` empty, when the line is of another shape or
    // a value holds a byte below 0x21 (a blank or a control byte).
    bool valuesLike(std::string_view line, std::vector<std::string_view>& values) const;
    // The number of that shape. Lines of one shape differ in their values only.
    std::size_t shapeTriedFirst() const { return lastShape; }
    // The same for the last line appended, as the log holds it: views into
    // the log's copy, valid until the log changes; empty when none. A line
    // found so is then referred to its row without being read again.
    std::span<const std::string_view> valuesOfLastLine() const;

private:
    // Lines of more tokens than this, or when this many shapes are known, are
    // kept as they are: a bound on the memory shapes take.
    static constexpr std::size_t maxShapeTokens = 256;
    static constexpr std::size_t maxShapes = std::size_t{1} << 16;

    // Writes the line's shape into `shape` and its values into `values`;
    // false when the line has no values, or too many tokens.
    bool encode(std::string_view line, std::string& shape, std::string& values) const;
    // Appends the values of the line to `values` if the line has that shape
    // (the common case: the shape of the line before), found without building
    // its shape; false otherwise.
    static bool encodeAs(std::string_view line, const std::string& shape, std::string& values);
    // The number of a shape, added when new; -1 when no more fit.
    std::int64_t shapeNumber(const std::string& shape);

    // Lines that refer to cells: `lineCount` consecutive lines from
    // `firstLine`, of one shape, whose values are the cells from `firstText` on
    // of one segment per column.
    struct RowRun {
        std::size_t firstLine = 0;
        std::size_t lineCount = 0;
        std::size_t shape = 0;
        std::size_t firstText = 0;
        std::vector<TextColumn::SharedTexts> columns;
    };
    const RowRun* runOf(std::size_t line) const;
    // Keeps the line as an entry of its own (the shape and its values).
    void store(std::string_view line);
    // Whether the last line is that shape with its slots filled with the
    // texts in order: lineOf, unless valuesOfLastLine found it of the shape.
    bool lastLineIs(std::size_t shape, const std::vector<std::string_view>& texts) const;
    // Whether the shape, its slots filled with the texts in order, is the line.
    static bool lineOf(std::string_view line, const std::string& shape, const std::vector<std::string_view>& texts);
    // The number of the line's shape, added when new; -1 without one.
    std::int64_t shapeOfLine(std::string_view line);
    // The line of the shape, each slot filled with valueOf(kind), in order.
    template <typename ValueOf>
    std::string_view rebuildWith(const std::string& shape, ValueOf valueOf) const;
    std::string_view rebuild(const std::string& shape, std::string_view entry, std::size_t at) const;
    std::string_view rebuild(const RowRun& run, std::size_t line) const;

    // per line: a varint (0: as it is; n: shape n - 1), then the line or its
    // values; empty for a line of a run
    TextColumn entries;
    std::vector<RowRun> runs;  // in line order
    std::string lastLine;      // the last line, while it is not yet an entry
    bool holdsLast = false;
    std::vector<std::string> shapes;
    std::unordered_map<std::string, std::uint32_t> shapeNumbers;
    std::size_t lastShape = 0;  // consecutive lines mostly share a shape: tried first

    // Scratch space, kept so that appending a line allocates nothing.
    std::string shapeBuffer;
    std::string valueBuffer;
    std::string entryBuffer;
    mutable std::string rebuilt;
    std::vector<std::string_view> rowTexts;
    // What valuesOfLastLine found of the last line: its values, views into
    // lastLine, and the shape they are of (noShape when not found since the
    // line came). A log copied or moved finds nothing: the views are into the
    // line of the log it came from.
    static constexpr std::size_t noShape = SIZE_MAX;
    struct HeldValues {
        std::vector<std::string_view> values;
        std::size_t shape = noShape;
        HeldValues() = default;
        HeldValues(const HeldValues& /*other*/) {}
        HeldValues& operator=(const HeldValues& /*other*/) {
            shape = noShape;
            return *this;
        }
        ~HeldValues() = default;
    };
    mutable HeldValues held;
};
