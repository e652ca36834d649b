#include "csv/StatementLines.h"

#include <cstdint>
#include <cstring>

namespace csvconv {

namespace {

// Whether a byte of the word at `at` is below '!': white space, or another
// control byte (exact: no borrow between the bytes can make a false one).
template <class Word>
bool anyBelowBang(const char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;
    return ((word - ones * '!') & ~word & ones * 0x80) != 0;
}

}  // namespace

// Every cell of an import is looked at, and most hold no byte below '!':
// whole words tell that (the last one overlapping the one before), and only
// text that holds such a byte is read byte by byte.
std::size_t findBlank(std::string_view text) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    bool clear = false;
    if (size >= 8) {
        std::size_t at = 0;
        while (at + 8 <= size && !anyBelowBang<std::uint64_t>(data + at))
            at += 8;
        clear = at + 8 > size && !anyBelowBang<std::uint64_t>(data + size - 8);
    } else if (size >= 4) {
        clear = !anyBelowBang<std::uint32_t>(data) && !anyBelowBang<std::uint32_t>(data + size - 4);
    }
    if (clear) return std::string_view::npos;
    for (std::size_t i = 0; i < size; ++i) {
        if (isBlank(data[i])) return i;
    }
    return std::string_view::npos;
}

bool isOneToken(std::string_view text) { return !text.empty() && findBlank(text) == std::string_view::npos; }

std::string createTableLine(const std::string& relation, const std::vector<ColumnDefinition>& columns) {
    std::string line = "CREATE TABLE " + relation + " (";
    std::string keys;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        line += i == 0 ? " " : " , ";
        line += columns[i].name + ' ' + columns[i].type.text();
        if (columns[i].key) keys += (keys.empty() ? " " : " , ") + columns[i].name;
    }
    line += " )";
    if (!keys.empty()) line += " PRIMARY KEY (" + keys + " )";
    return line + " ;\n";
}

InsertLines::InsertLines(const std::string& relation, const std::vector<ColumnDefinition>& columns) {
    std::string piece = "INSERT INTO " + relation + " VALUES FROM (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0 && !columns[i - 1].type.integer) piece += '"';
        piece += i == 0 ? " " : " , ";
        if (!columns[i].type.integer) piece += '"';
        pieces.push_back(std::move(piece));
        piece.clear();
    }
    if (!columns.empty() && !columns.back().type.integer) piece += '"';
    pieces.push_back(piece + " ) ;\n");
}

std::size_t InsertLines::longest(const std::vector<std::size_t>& widestValues) const {
    std::size_t bytes = 0;
    for (const std::string& piece : pieces)
        bytes += piece.size();
    for (const std::size_t widest : widestValues)
        bytes += widest;
    return bytes;
}

}  // namespace csvconv
