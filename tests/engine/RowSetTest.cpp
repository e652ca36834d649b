// The one hash table of rows, the row keys over it, and the matching of UPDATE
// and DELETE by value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UnitSupport.h"
#include "engine/RowSet.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::varchar;

// Every length up to past the word compares, with a difference at each byte.
TEST(RowSet, CellsAreTheSameTextOnlyWhenEveryByteIs) {
    for (std::size_t n = 0; n <= 24; ++n) {
        const std::string text(n, 'x');
        EXPECT_TRUE(sameText(text, std::string(text))) << n;
        EXPECT_FALSE(sameText(text, text + "x")) << n;
        for (std::size_t i = 0; i < n; ++i) {
            std::string other = text;
            other[i] = 'y';
            EXPECT_FALSE(sameText(text, other)) << n << " at " << i;
        }
    }
}

TEST(RowSet, RowsAreEqualWhenEveryCellIsTheSameText) {
    const Relation a = makeRelation("A", {integer("x"), varchar("y")}, {{"ab", "c"}, {"1", "2"}, {"", ""}});
    const Relation b = makeRelation("B", {varchar("p", 3), varchar("q")}, {{"a", "bc"}, {"1", "2"}, {"", ""}});
    EXPECT_FALSE(rowsEqual(a, 0, b, 0));
    EXPECT_TRUE(rowsEqual(a, 1, b, 1));
    EXPECT_TRUE(rowsEqual(a, 2, b, 2));
    EXPECT_FALSE(rowsEqual(a, 1, b, 2));
    EXPECT_EQ(rowHash(a, 1), rowHash(b, 1));
    EXPECT_EQ(rowHash(a, 2), rowHash(b, 2));
}

TEST(RowSet, InsertAddsEachRowValueOnceAcrossBothSides) {
    Relation first = makeRelation("A", {integer("n"), varchar("s")});
    Relation second = makeRelation("B", {integer("n"), varchar("s")});
    for (int i = 0; i < 3000; ++i) {
        first.insertTuple({std::to_string(i), "x"});
        second.insertTuple({std::to_string(2999 - i), i % 2 ? "x" : "y"});
    }
    RowSet set(first, second, 0);
    for (std::size_t row = 0; row < 3000; ++row)
        EXPECT_TRUE(set.insert(0, row)) << row;
    EXPECT_FALSE(set.insert(0, 17));
    int added = 0;
    for (std::size_t row = 0; row < 3000; ++row) {
        const bool sharedWithFirst = second.getTuple(static_cast<int>(row))[1] == "x";
        EXPECT_EQ(set.contains(1, row), sharedWithFirst) << row;
        if (set.insert(1, row)) ++added;
    }
    EXPECT_EQ(added, 1500);
    for (std::size_t row = 0; row < 3000; ++row)
        EXPECT_TRUE(set.contains(1, row));
}

TEST(RowSet, RowsMatchingFlagsEveryRowWithAListedValue) {
    const Relation relation =
        makeRelation("R", {varchar("a"), varchar("b")}, {{"1", "x"}, {"2", "y"}, {"1", "x"}, {"1", "y"}});
    struct Case {
        std::vector<std::size_t> listed;
        bool everyEqualRowListed;
        std::vector<bool> flags;
    };
    const Case cases[] = {
        {{0}, false, {true, false, true, false}},  {{2, 1}, false, {true, true, true, false}},
        {{}, false, {false, false, false, false}}, {{0, 2}, true, {true, false, true, false}},
        {{3}, true, {false, false, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsMatching(relation, c.listed, c.everyEqualRowListed), c.flags);
}

using Positions = std::vector<std::size_t>;

TEST(RowKeys, RowsMatchOnTheListedCellsOnly) {
    const Relation a = makeRelation("A", {integer("x"), integer("y"), integer("z")},
                                    {{"1", "p", "u"}, {"2", "q", "v"}, {"1", "p", "w"}, {"1", "q", "u"}});
    const Relation b = makeRelation("B", {integer("y"), integer("x")}, {{"q", "7"}, {"p", "1"}, {"p", "1"}});
    EXPECT_EQ(rowHash(a, 0, {0, 1}), rowHash(b, 1, {1, 0}));
    EXPECT_TRUE(rowsEqual(a, 2, {0, 1}, b, 2, {1, 0}));
    EXPECT_FALSE(rowsEqual(a, 2, {0, 1}, b, 2, {1}));
    EXPECT_EQ(firstMatches(a, {0, 1}, b, {1, 0}), (Positions{1, noRow, 1, noRow}));
    const KeyMatches both = keyMatches(a, {0, 1}, b, {1, 0});
    EXPECT_EQ(both.firstOfRows, (Positions{1, noRow, 1, noRow}));
    EXPECT_EQ(both.firstOfOther, (Positions{0, 1, 1}));
    EXPECT_EQ(keysAbsentFrom(a, {0, 1}, b, {1, 0}), (std::vector<bool>{false, true, false, true}));
    // An empty key: every row matches the first row of the other, if it has one.
    EXPECT_EQ(firstMatches(a, {}, b, {}), (Positions{0, 0, 0, 0}));
    EXPECT_EQ(firstMatches(a, {}, b.withoutRows(), {}), (Positions{noRow, noRow, noRow, noRow}));
}

TEST(RowKeys, GroupsAreNumberedByFirstRow) {
    const Relation a =
        makeRelation("A", {integer("x"), integer("y")}, {{"1", "a"}, {"2", "b"}, {"1", "c"}, {"3", "a"}, {"2", "a"}});
    const RowGroups byX = groupRows(a, {0});
    EXPECT_EQ(byX.groupOf, (Positions{0, 1, 0, 2, 1}));
    EXPECT_EQ(byX.firstRows, (Positions{0, 1, 3}));
    EXPECT_EQ(groupRows(a, {}).firstRows, (Positions{0}));
    EXPECT_EQ(groupRows(a, {1, 0, 1}).firstRows, (Positions{0, 1, 2, 3, 4}));
}

// Enough rows for many partitions: each row's first match is still the first
// equal row in row order, matched against the relation itself or within it.
TEST(RowKeys, FirstMatchesAcrossPartitions) {
    std::vector<Tuple> rows;
    for (int i = 0; i < 50'000; ++i)
        rows.push_back({std::to_string(i % 997), std::to_string(i)});
    const Relation r = makeRelation("R", {integer("k"), integer("v")}, rows);
    const Positions first = firstMatches(r, {0}, r, {0});
    for (std::size_t row = 0; row < first.size(); ++row)
        ASSERT_EQ(first[row], row % 997) << row;
    EXPECT_EQ(firstEqualRows(r, {0}), first);
    const KeyMatches both = keyMatches(r, {0}, r.withRows(Positions{5, 6, 5, 1000}), {0});
    EXPECT_EQ(both.firstOfOther, (Positions{0, 1, 0, 3}));
    for (std::size_t row = 0; row < both.firstOfRows.size(); ++row) {
        const std::size_t k = row % 997;
        ASSERT_EQ(both.firstOfRows[row], k == 5 ? 0 : (k == 6 ? 1 : (k == 3 ? 3 : noRow))) << row;
    }
    EXPECT_EQ(groupRows(r, {0}).firstRows.size(), 997u);
}

// Groups are numbered by first row whether they are few or many, and when the
// many values come only after a long run of few.
TEST(RowKeys, GroupsAreNumberedByFirstRowFewOrMany) {
    struct Case {
        int fewRows;   // rows at the start whose key takes one of 10 values
        int manyRows;  // rows after them, their keys cycling through 30011 values
    };
    for (const Case& c : {Case{50'000, 0}, Case{0, 50'000}, Case{40'000, 40'000}}) {
        std::vector<Tuple> rows;
        std::vector<std::size_t> expectedGroup;
        for (int i = 0; i < c.fewRows; ++i) {
            rows.push_back({"f" + std::to_string(i % 10)});
            expectedGroup.push_back(static_cast<std::size_t>(i % 10));
        }
        const std::size_t fewGroups = c.fewRows == 0 ? 0 : 10;
        for (int i = 0; i < c.manyRows; ++i) {
            rows.push_back({"m" + std::to_string(i % 30011)});
            expectedGroup.push_back(fewGroups + static_cast<std::size_t>(i % 30011));
        }
        std::vector<std::size_t> expectedFirst;
        for (std::size_t row = 0; row < expectedGroup.size(); ++row) {
            if (expectedGroup[row] == expectedFirst.size()) expectedFirst.push_back(row);
        }
        const RowGroups groups = groupRows(makeRelation("R", {integer("k")}, rows), {0});
        EXPECT_EQ(groups.groupOf, expectedGroup) << c.fewRows << " " << c.manyRows;
        EXPECT_EQ(groups.firstRows, expectedFirst) << c.fewRows << " " << c.manyRows;
    }
}

}  // namespace
