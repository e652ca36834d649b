#include <gtest/gtest.h>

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
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokenize(c.line), c.tokens) << c.label;
}

TEST(Tokenizer, DisplayTokenListPrintsOneTokenPerLine) {
    EXPECT_EQ(outputOf([] { displayTokenList({"SHOW", "R", ";"}); }), "TokenList: \nSHOW\nR\n;\n");
    EXPECT_EQ(outputOf([] { displayTokenList({}); }), "TokenList: \n");
}

}  // namespace
