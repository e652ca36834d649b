// The one hash table of rows, and the matching of UPDATE and DELETE by value.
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

}  // namespace
