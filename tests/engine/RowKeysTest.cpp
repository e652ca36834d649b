#include <gtest/gtest.h>

#include "UnitSupport.h"
#include "engine/RowSet.h"

namespace {

using unit::integer;
using unit::makeRelation;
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
