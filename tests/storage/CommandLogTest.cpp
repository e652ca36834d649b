#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "storage/CommandLog.h"
#include "storage/TextColumn.h"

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

// Three columns and a log, filled the way the engine fills them: the line
// first, then its row, then the line kept as a reference to the row.
struct Table {
    TextColumn id, name, score;
    std::vector<TextColumn*> columns{&id, &name, &score};

    void add(std::string_view a, std::string_view b, std::string_view c) {
        id.append(a);
        name.append(b);
        score.append(c);
    }
};

std::string insertLine(const std::string& id, const std::string& name, const std::string& score) {
    return "INSERT INTO R VALUES FROM ( " + id + " , \"" + name + "\" , " + score + " ) ;";
}

TEST(CommandLog, LinesReferringToRowsComeBackWhateverTheRowsBecome) {
    CommandLog log;
    Table table;
    std::vector<std::string> expected;
    // Past a segment of cells, with another line between two runs.
    for (int i = 0; i < 9000; ++i) {
        const std::string id = std::to_string(i * 7 - 100);
        const std::string name = "n" + std::to_string(i);
        expected.push_back(insertLine(id, name, "5"));
        log.append(expected.back());
        table.add(id, name, "5");
        EXPECT_TRUE(log.referLastLineTo(table.columns, table.id.size() - 1));
        if (i == 4500) {
            expected.emplace_back("SHOW R ;");
            log.append(expected.back());
        }
    }
    EXPECT_EQ(log.referredLines(), 9000U);
    EXPECT_EQ(linesOf(log), expected);
    // What UPDATE, DELETE and a failed append do to the cells.
    table.name.set(3, "changed");
    table.id.setWhere(std::vector<bool>(9000, true), "0");
    table.score.eraseWhere(std::vector<bool>(9000, true));
    table.name.truncate(10);
    table.name.append("other");
    EXPECT_EQ(linesOf(log), expected);
    // Dropping lines of a run, then referring again.
    log.truncate(5000);
    expected.resize(5000);
    EXPECT_EQ(log.referredLines(), 4999U);
    Table fresh;
    fresh.add("1", "a", "2");
    expected.push_back(insertLine("1", "a", "2"));
    log.append(expected.back());
    EXPECT_TRUE(log.referLastLineTo(fresh.columns, 0));
    EXPECT_EQ(linesOf(log), expected);
    EXPECT_EQ(log.referredLines(), 5000U);
}

// A line is referred to a row only when its values are the row's cells, in
// order: anything else stays as it was kept.
TEST(CommandLog, LinesThatAreNotTheirRowsStayAsTheyAre) {
    struct Case {
        std::string line;
        std::vector<std::string> row;
    };
    const std::vector<Case> cases = {
        {insertLine("007", "a", "1"), {"7", "a", "1"}},    // 007 is no value of the line
        {insertLine("7", "a", "1"), {"7", "b", "1"}},      // another text
        {insertLine("7", "a", "1"), {"7", "a", "2"}},      // another integer
        {insertLine("7", "a", "1"), {"7", "\"a\"", "1"}},  // the quotes are not the text's
        {insertLine("7", "a", "1"), {"7", "a", "1 "}},
        {"INSERT INTO R VALUES FROM ( 7 , 1 ) ;", {"7", "1", ""}},           // fewer values than cells
        {"INSERT INTO 5 VALUES FROM ( 7 , \"a\" , 1 ) ;", {"7", "a", "1"}},  // more
        {"CREATE TABLE R ( id INTEGER ) ;", {"7", "a", "1"}},                // no values at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLog log;
        Table table;
        table.add(c.row[0], c.row[1], c.row[2]);
        log.append(c.line);
        EXPECT_FALSE(log.referLastLineTo(table.columns, 0));
        EXPECT_FALSE(log.referLastLineTo(table.columns, 1));  // no such row
        EXPECT_EQ(log.referredLines(), 0U);
        EXPECT_EQ(log.at(0), c.line);
    }
    // A line already referred is not referred again.
    CommandLog log;
    Table table;
    table.add("1", "a", "2");
    log.append(insertLine("1", "a", "2"));
    EXPECT_TRUE(log.referLastLineTo(table.columns, 0));
    EXPECT_FALSE(log.referLastLineTo(table.columns, 0));
    EXPECT_EQ(log.at(0), insertLine("1", "a", "2"));
}

// The values of a line of the shape tried first, as views into the line; none
// for a line of another shape, or with a blank or a control byte in a value.
TEST(CommandLog, FindsTheValuesOfALineOfTheShapeTriedFirst) {
    CommandLog log;
    std::vector<std::string_view> values;
    EXPECT_FALSE(log.valuesLike("INSERT INTO R VALUES FROM ( 1 , \"x\" ) ;", values));
    log.append("INSERT INTO R VALUES FROM ( 1 , \"x\" ) ;");
    log.append("SHOW R ;");  // the line before is kept by its shape
    const std::string line = "INSERT INTO R VALUES FROM ( -25 , \"a,b\" ) ;";
    ASSERT_TRUE(log.valuesLike(line, values));
    ASSERT_EQ(values.size(), 2U);
    EXPECT_EQ(values[0], "-25");
    EXPECT_EQ(values[1], "\"a,b\"");
    EXPECT_EQ(values[0].data(), line.data() + 28);
    for (const char* other : {
             "INSERT INTO R VALUES FROM ( 007 , \"x\" ) ;",
             "INSERT INTO R VALUES FROM ( 1 , x ) ;",
             "INSERT INTO R VALUES FROM ( 1 , \"x\" ) ; ",
             "INSERT INTO R VALUES FROM ( 1 ,  \"x\" ) ;",
             "INSERT INTO S VALUES FROM ( 1 , \"x\" ) ;",
             "INSERT INTO R VALUES FROM ( 1 , \"x\ty\" ) ;",
             "INSERT INTO R VALUES FROM ( 1 , \"x\x01\" ) ;",
             "INSERT INTO R VALUES FROM ( 1\t, \"x\" ) ;",
         }) {
        EXPECT_FALSE(log.valuesLike(other, values)) << other;
        EXPECT_TRUE(values.empty()) << other;
    }
    for (const std::string integer : {"0", "-7", "12345678", "-12345678", "123456789", "999999999999999999"}) {
        const std::string valued = "INSERT INTO R VALUES FROM ( " + integer + " , \"x\" ) ;";
        EXPECT_TRUE(log.valuesLike(valued, values)) << integer;
    }
    for (const std::string integer : {"01", "-0", "1234567a", "1234:678", "1/345678", "0x1", "+1", "-", "1e5"}) {
        const std::string valued = "INSERT INTO R VALUES FROM ( " + integer + " , \"x\" ) ;";
        EXPECT_FALSE(log.valuesLike(valued, values)) << integer;
    }
    EXPECT_EQ(linesOf(log).size(), 2U);  // looking changes nothing
}

// A line whose values were found of its shape is referred to its row as a
// line read again would be: only when the row's cells are its values. A copy
// of the log reads the line again.
TEST(CommandLog, LinesFoundOfTheirShapeAreReferredAsLinesReadAgain) {
    CommandLog log;
    Table table;
    std::vector<std::string> expected;
    const auto add = [&](const std::string& line, std::vector<std::string> row, bool found, bool referred) {
        expected.push_back(line);
        log.append(line);
        EXPECT_EQ(!log.valuesOfLastLine().empty(), found) << line;
        table.add(row[0], row[1], row[2]);
        EXPECT_EQ(log.referLastLineTo(table.columns, table.id.size() - 1), referred) << line;
    };
    expected.push_back(insertLine("1", "a", "2"));
    log.append(expected.back());  // the first of its shape: none tried first yet
    EXPECT_TRUE(log.valuesOfLastLine().empty());
    table.add("1", "a", "2");
    EXPECT_TRUE(log.referLastLineTo(table.columns, 0));
    add(insertLine("3", "b", "4"), {"3", "b", "4"}, true, true);
    add(insertLine("5", "c", "6"), {"5", "x", "6"}, true, false);
    add(insertLine("7", "d", "8"), {"7", "\"d\"", "8"}, true, false);
    add(insertLine("-9", "", "0"), {"-9", "", "0"}, true, true);
    add(insertLine("10", "e f", "11"), {"10", "e f", "11"}, false, true);  // read again: the blank
    add(insertLine("12", "h", "14"), {"12", "h", "14"}, true, true);
    EXPECT_EQ(linesOf(log), expected);

    expected.push_back(insertLine("15", "g", "16"));
    log.append(expected.back());
    EXPECT_FALSE(log.valuesOfLastLine().empty());
    CommandLog copy = log;
    table.add("15", "g", "16");
    EXPECT_TRUE(copy.referLastLineTo(table.columns, table.id.size() - 1));
    EXPECT_EQ(linesOf(copy), expected);
    EXPECT_TRUE(log.referLastLineTo(table.columns, table.id.size() - 1));
    EXPECT_EQ(linesOf(log), expected);
}

}  // namespace
