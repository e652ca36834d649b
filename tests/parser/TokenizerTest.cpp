/*
 * Checks how a command line is cut into tokens and how a token list is printed. A fixed table pins
 * the splitting rules case by case, then generated lines compare both tokenizers, the one
 * returning strings and the one filling a vector of views, with a plain reference splitter written
 * in the test. The printing test captures standard output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UnitSupport.h"
#include "parser/NamedInterface.h"
#include "parser/Parser.h"

namespace {

using unit::outputOf;

struct TokenCase {
    const char* label;
    std::string line;
    TokenList tokens;
};

// Only blanks separate tokens, so "(1," stays one token and a quoted value with a space becomes
// two.
TEST(Tokenizer, SplitsAtWhiteSpaceOnly) {
    const TokenCase cases[] = {
        {"empty line", "", {}},
        {"only white space", " \t \r\n\v\f ", {}},
        {"parts set apart",
         "CREATE TABLE R ( a INTEGER , b VARCHAR(20) ) PRIMARY KEY ( a ) ;",
         {"CREATE", "TABLE", "R", "(", "a", "INTEGER", ",", "b", "VARCHAR(20)", ")", "PRIMARY", "KEY", "(", "a", ")",
          ";"}},
        {"punctuation stays in the word",
         "INSERT INTO R VALUES FROM (1, \"x\");",
         {"INSERT", "INTO", "R", "VALUES", "FROM", "(1,", "\"x\");"}},
        {"quotes do not group", "c == \"New York\"", {"c", "==", "\"New", "York\""}},
        {"operators are ordinary characters",
         "T <- select ( a>=\"3\"&&b==c ) R ;",
         {"T", "<-", "select", "(", "a>=\"3\"&&b==c", ")", "R", ";"}},
        {"runs of white space and ends of the line", "\t  SHOW \t\t R   ;  ", {"SHOW", "R", ";"}},
        {"trailing carriage return", "EXIT ;\r", {"EXIT", ";"}},
        {"carriage return inside a line", "a\rb", {"a", "b"}},
        {"vertical tab and form feed", "a\vb\fc", {"a", "b", "c"}},
        {"case is kept", "Show sHOW show", {"Show", "sHOW", "show"}},
        {"bytes beyond ASCII are no white space",
         "caf\xc3\xa9 a\xa0"
         "b",
         {"caf\xc3\xa9",
          "a\xa0"
          "b"}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the label tells
    // which one failed.
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokenize(c.line), c.tokens) << c.label;
}

// Lines of every length around the tokenizer's blocks of bytes, of blanks,
// other control bytes and bytes beyond ASCII, split as a split byte by byte
// splits them, into strings and into views alike.
TEST(Tokenizer, AnyLineSplitsAsByteByByte) {
    // The explicit length 19 keeps the bytes after the embedded NUL, which would otherwise end the
    // string.
    const std::string alphabet("  \t\r\n\v\f\0\x01\x08\x0e\x1f!a\"\x80\xa0\xa1\xff", 19);
    const auto byteByByte = [](const std::string& line) {
        TokenList tokens;
        std::string token;
        for (const char c : line) {
            if (std::string_view(" \t\n\v\f\r").find(c) == std::string_view::npos) {
                token += c;
            } else if (!token.empty()) {
                tokens.push_back(std::move(token));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // token is gathered.
                token.clear();
            }
        }
        // A token that reaches the end of the line has no blank after it to push it.
        if (!token.empty()) tokens.push_back(token);
        return tokens;
    };
    // The fixed seed makes every run generate the same lines, so a reported length and sample can
    // be reproduced.
    std::uint32_t random = 12345;
    std::vector<std::string_view> views;
    for (std::size_t length = 0; length < 200; ++length) {
        for (int sample = 0; sample < 20; ++sample) {
            std::string line;
            // Some lines mostly of one byte, so that long tokens and long runs
            // of blanks occur.
            const std::size_t favourite = sample % 4 == 0 ? 0 : (sample % 4 == 1 ? 13 : alphabet.size());
            for (std::size_t i = 0; i < length; ++i) {
                random = random * 1103515245 + 12345;
                // Picks run from 0 to 26: 0 to 18 index the alphabet, and 19 to 26 fall to the
                // favourite, a space when sample % 4 is 0 and otherwise the "a" at index 13.
                const std::size_t pick = (random >> 16) % (alphabet.size() + 8);
                line += alphabet[pick < alphabet.size() ? pick : (favourite < alphabet.size() ? favourite : 13)];
            }
            const TokenList expected = byteByByte(line);
            ASSERT_EQ(tokenize(line), expected) << length << " " << sample;
            // The vector is reused between lines, so tokens left from the previous line would fail
            // the comparison.
            tokenizeViews(line, views);
            ASSERT_EQ(TokenList(views.begin(), views.end()), expected) << length << " " << sample;
        }
    }
}

TEST(Tokenizer, DisplayTokenListPrintsOneTokenPerLine) {
    EXPECT_EQ(outputOf([] { displayTokenList({"SHOW", "R", ";"}); }), "TokenList: \nSHOW\nR\n;\n");
    EXPECT_EQ(outputOf([] { displayTokenList({}); }), "TokenList: \n");
}

}  // namespace
