#include <gtest/gtest.h>

#include <string>
#include <string_view>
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
    "INSERT INTO R VALUES FROM ( 12345678 , \"x\" , -87654321 ) ;",
    "INSERT INTO R VALUES FROM ( 123456789 , \"x\" , 01234567 ) ;",
    "INSERT INTO R VALUES FROM ( 1234567a , \"x\" , 1234:678 ) ;",
    "INSERT INTO R VALUES FROM ( 1/345678 , \"x\" , -0 ) ;",
    "INSERT INTO R VALUES FROM ( 10000000 , \"x\" , 9 ) ;",
    "INSERT INTO R VALUES FROM ( 1 , \"x\" , 23456789",
    "INSERT INTO R VALUES FROM ( 1 , \"x\" , 2345678",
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

// The line's runs of bytes other than blanks, as the shell splits a line.
std::vector<std::string_view> tokensOf(std::string_view line) {
    std::vector<std::string_view> tokens;
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    for (std::size_t at = 0; at < line.size();) {
        if (blank(line[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < line.size() && !blank(line[at]))
            ++at;
        tokens.push_back(line.substr(start, at - start));
    }
    return tokens;
}

// Given the tokens, the log keeps every line as it keeps it without them,
// also when a line follows one of its own shape (the shape tried first).
TEST(CommandLog, LinesGivenWithTheirTokensComeBack) {
    CommandLog plain;
    CommandLog given;
    std::vector<std::string> expected;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& line : hardLines) {
            for (int twice = 0; twice < 2; ++twice) {
                plain.append(line);
                given.append(line, tokensOf(line));
                expected.push_back(line);
            }
        }
    }
    EXPECT_EQ(linesOf(given), expected);
    EXPECT_EQ(linesOf(plain), expected);
}

// Many lines fill many blocks; a line longer than a block has one of its own.
// Lines come back in any order, and truncation may cut into any block.
TEST(CommandLog, LongLogsAndLongLinesComeBack) {
    CommandLog log;
    std::vector<std::string> expected;
    const auto add = [&](std::string line) {
        log.append(line, tokensOf(line));
        expected.push_back(std::move(line));
    };
    for (int i = 0; i < 20000; ++i) {
        add("INSERT INTO R VALUES FROM ( " + std::to_string(i * 7919) + " , \"n" + std::to_string(i) + "\" ) ;");
        if (i == 5000) add("INSERT INTO R VALUES FROM ( 1 , \"" + std::string(70000, 'x') + "\" ) ;");
        if (i == 9000) add(std::string(200000, 'y'));
        if (i == 9001) add(std::string(65534, 'z'));
    }
    EXPECT_EQ(linesOf(log), expected);
    for (std::size_t i = expected.size(); i-- > 0;)
        ASSERT_EQ(log.at(i), expected[i]) << i;
    for (const std::size_t keep : {std::size_t{15000}, std::size_t{9003}, std::size_t{9002}, std::size_t{5002},
                                   std::size_t{5001}, std::size_t{3001}, std::size_t{1}}) {
        log.truncate(keep);
        expected.resize(keep);
        add("INSERT INTO R VALUES FROM ( 5 , \"again\" ) ;");
        add(std::string(100000, 'w'));
        EXPECT_EQ(linesOf(log), expected) << keep;
        log.truncate(keep);
        expected.resize(keep);
    }
    // A copy keeps every line, and each log goes on alone.
    CommandLog copy = log;
    std::vector<std::string> copied = expected;
    copy.append("SHOW R ;");
    copied.emplace_back("SHOW R ;");
    EXPECT_EQ(linesOf(copy), copied);
    EXPECT_EQ(linesOf(log), expected);
    copy = log;
    EXPECT_EQ(linesOf(copy), expected);

    log.truncate(0);
    expected.clear();
    EXPECT_TRUE(log.empty());
    add("SAVE db ;");
    EXPECT_EQ(linesOf(log), expected);
}

}  // namespace
