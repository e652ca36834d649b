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

void tokenizeInto(const std::string& line, TokenList& tokens) {
    std::size_t count = 0;
    const char* const end = line.data() + line.size();
    const char* p = line.data();
    while (true) {
        while (p != end && isBlank(*p))
            ++p;
        if (p == end) break;
        const char* const start = p;
        while (p != end && !isBlank(*p))
            ++p;
        // Tokens already in the list keep their buffers for the new text.
        if (count < tokens.size()) {
            tokens[count].assign(start, p);
        } else {
            tokens.emplace_back(start, p);
        }
        ++count;
    }
    tokens.resize(count);
}
