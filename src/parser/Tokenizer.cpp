// The tokenizer: a line into its white-space-separated tokens.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "parser/Parser.h"

namespace {

// White space of the classic locale: the only token separators. A table, since
// every byte of every line passes through here.
constexpr std::array<bool, 256> blankBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[c] = true;
    return table;
}();

bool isBlank(char c) { return blankBytes[static_cast<unsigned char>(c)]; }

// The end of the token that starts at `p`: the first blank after it, or `end`.
// Every blank is below 0x21, so eight bytes at a time while eight are left, the
// lowest byte below 0x21 is found (a borrow out of a byte marks it; higher bytes
// may be marked falsely, lower ones never), and checked; then byte by byte.
inline const char* tokenEnd(const char* p, const char* end) {
    constexpr std::uint64_t below = 0x2121212121212121ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    while (std::endian::native == std::endian::little && end - p >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t found = (word - below) & ~word & high;
        if (found == 0) {
            p += 8;
            continue;
        }
        const char* const candidate = p + (std::countr_zero(found) >> 3);
        if (isBlank(*candidate)) return candidate;
        p = candidate + 1;  // a control byte inside the token
    }
    while (p != end && !isBlank(*p))
        ++p;
    return p;
}

// Calls `take(start, end)` for each token of the line.
template <typename Take>
void forEachToken(std::string_view line, Take take) {
    const char* const end = line.data() + line.size();
    const char* p = line.data();
    while (true) {
        while (p != end && isBlank(*p))
            ++p;
        if (p == end) break;
        const char* const start = p;
        p = tokenEnd(p, end);
        take(start, p);
    }
}

}  // namespace

TokenList tokenize(const std::string& line) {
    TokenList tokens;
    tokenizeInto(line, tokens);
    return tokens;
}

void tokenizeViews(std::string_view line, std::vector<std::string_view>& tokens) {
    tokens.clear();
    forEachToken(line, [&](const char* start, const char* stop) {
        tokens.emplace_back(start, static_cast<std::size_t>(stop - start));
    });
}

void tokenizeInto(const std::string& line, TokenList& tokens) {
    std::size_t count = 0;
    forEachToken(line, [&](const char* start, const char* stop) {
        // Tokens already in the list keep their buffers for the new text.
        if (count < tokens.size()) {
            tokens[count].assign(start, stop);
        } else {
            tokens.emplace_back(start, stop);
        }
        ++count;
    });
    tokens.resize(count);
}
