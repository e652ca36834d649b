// The tokenizer: a line into its white-space-separated tokens.
#include <array>

#include "common/Console.h"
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
    tokens.reserve(16);  // a typical statement fits without growing the list
    const char* const end = line.data() + line.size();
    const char* p = line.data();
    while (true) {
        while (p != end && isBlank(*p))
            ++p;
        if (p == end) break;
        const char* const start = p;
        while (p != end && !isBlank(*p))
            ++p;
        tokens.emplace_back(start, p);
    }
    return tokens;
}

void displayTokenList(const TokenList& tokens) {
    console::endLine("TokenList: ");
    for (const std::string& token : tokens)
        console::endLine(token);
}
