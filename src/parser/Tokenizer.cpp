// The tokenizer: a line into its white-space-separated tokens.
#include <array>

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

}  // namespace

TokenList tokenize(const std::string& line) {
    TokenList tokens;
    tokenizeInto(line, tokens);
    return tokens;
}

namespace {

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
        while (p != end && !isBlank(*p))
            ++p;
        take(start, p);
    }
}

}  // namespace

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
