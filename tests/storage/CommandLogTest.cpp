#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/CommandLog.h"

namespace {

std::vector<std::string> linesOf(const CommandLog& log) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < log.size(); ++i)
        lines.emplace_back(log.at(i));
    return lines;
}

// Lines that the compact form must give back byte for byte: values of every
// kind beside texts that only look like them, and blanks in every place.
const std::vector<std::string> hardLines = {
    "INSERT INTO R VALUES FROM ( 17 , \"name17\" , 42 ) ;",
    "INSERT INTO R VALUES FROM ( 18 , \"name18\" , -42 ) ;",
    "INSERT INTO R VALUES FROM ( 0 , \"\" , -9 ) ;",
    "INSERT INTO R VALUES FROM ( 007 , \"a\"b\" , +5 ) ;",
    "INSERT INTO R VALUES FROM ( -0 , \" , 1e5 ) ;",
    "INSERT INTO R VALUES FROM ( 999999999999999999 , \"x\" , -999999999999999999 ) ;",
    "INSERT INTO R VALUES FROM ( 9999999999999999999 , \"x\" , -9223372036854775808 ) ;",
    "INSERT INTO R  VALUES FROM ( 1 , \"x\" , 2 ) ;",
    "INSERT INTO R VALUES FROM (  1 ,  \"x\"  , 2  ) ;",
    "5 \"x\" 6",
    "5  6 ",
    " INSERT INTO R VALUES FROM ( 1 , \"x\" , 2 ) ; ",
    "INSERT INTO R VALUES FROM ( 1 , \"x\" , 2 ) ;\r",
    "INSERT INTO R VALUES FROM (\t1 , \"x\ty\" , 2 ) ;",
    "INSERT INTO R VALUES FROM ( 1 , \"" + std::string(1, '\0') + "\xff\" , 2 ) ;",
    "CREATE TABLE R ( id INTEGER , name VARCHAR(20) , score INTEGER ) ;",
    "X <- select ( a == \"1\" ) R ;",
    "",
    " ",
    "   ",
    "12",
    "\"\"",
    "\"",
    "SAVE db ;",
};

TEST(CommandLog, GivesBackEveryLineExactlyAndInOrder) {
    CommandLog log;
    EXPECT_TRUE(log.empty());
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& line : hardLines) {
            log.append(line);
            expected.push_back(line);
        }
    }
    EXPECT_EQ(log.size(), expected.size());
    EXPECT_EQ(linesOf(log), expected);
    EXPECT_EQ(log.at(expected.size()), "");
}

TEST(CommandLog, TruncateKeepsTheFirstLines) {
    CommandLog log;
    for (const std::string& line : hardLines)
        log.append(line);
    log.truncate(4);
    const std::vector<std::string> first(hardLines.begin(), hardLines.begin() + 4);
    EXPECT_EQ(linesOf(log), first);
    log.append(hardLines[6]);
    EXPECT_EQ(log.at(4), hardLines[6]);
    log.truncate(0);
    EXPECT_TRUE(log.empty());
}

// More shapes than the log keeps: the later lines are kept as they are, and
// every line still comes back.
TEST(CommandLog, LinesOfManyShapesComeBack) {
    CommandLog log;
    std::vector<std::string> expected;
    for (int i = 0; i < 70000; ++i) {
        expected.push_back("X" + std::to_string(i) + " <- select ( a == \"" + std::to_string(i) + "\" ) R ;");
        log.append(expected.back());
        if (i % 7 == 0) {
            expected.push_back("INSERT INTO R VALUES FROM ( " + std::to_string(i) + " ) ;");
            log.append(expected.back());
        }
    }
    EXPECT_EQ(linesOf(log), expected);
}

}  // namespace
