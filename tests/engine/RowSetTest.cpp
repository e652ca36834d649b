// The one hash table of rows, the row keys over it, and the matching of UPDATE
// and DELETE by value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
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

// The partition loops compare keys as copies laid out row after row: cells
// that would run together, empty cells, and cells of every length around the
// word compares and the one-byte lengths stay apart unless every cell is the
// same text.
TEST(RowKeys, CopiedKeysMatchOnlyOnEqualCells) {
    std::vector<Tuple> rows = {{"ab", "c"}, {"a", "bc"}, {"", "x"}, {"x", ""}, {"", ""}, {"abc", ""}};
    for (std::size_t n : {15, 16, 17, 24, 31, 32, 33, 127, 128, 300}) {
        const std::string text(n, 'x');
        rows.push_back({text, ""});
        for (std::size_t i = 0; i < n; i += 7) {
            std::string other = text;
            other[i] = 'y';
            rows.push_back({other, ""});
        }
        rows.push_back({text.substr(1), "x"});
    }
    const Relation a = makeRelation("A", {varchar("p"), varchar("q")}, rows);
    std::vector<Tuple> reversed(rows.rbegin(), rows.rend());
    const Relation b = makeRelation("B", {varchar("p"), varchar("q")}, reversed);
    const std::size_t n = rows.size();
    Positions same(n);
    for (std::size_t row = 0; row < n; ++row)
        same[row] = n - 1 - row;
    EXPECT_EQ(firstMatches(a, {0, 1}, b, {0, 1}), same);
    EXPECT_EQ(rowsAbsentFrom(a, b), std::vector<bool>(n, false));
    EXPECT_EQ(newDistinctRows(a, b.withoutRows()), std::vector<bool>(n, true));
    // Each row against all but itself: no other row has its value.
    for (std::size_t row = 0; row < n; ++row) {
        Positions others;
        for (std::size_t k = 0; k < n; ++k) {
            if (k != row) others.push_back(k);
        }
        ASSERT_EQ(rowsAbsentFrom(a.withRows(Positions{row}), a.withRows(others)), std::vector<bool>{true}) << row;
    }
}

// The tables keep 32 bits of each hash; rows whose hashes share them but
// whose cells differ are still told apart.
TEST(RowKeys, RowsOfEqualShortHashesStayApart) {
    std::vector<Tuple> many;
    for (int i = 0; i < 300'000; ++i)
        many.push_back({"k" + std::to_string(i)});
    const Relation keys = makeRelation("K", {varchar("k")}, many);
    std::vector<std::pair<std::uint64_t, std::size_t>> hashes;
    for (std::size_t row = 0; row < keys.rowCount(); ++row)
        hashes.emplace_back(rowHash(keys, row) >> 32, row);
    std::sort(hashes.begin(), hashes.end());
    Positions pair;
    for (std::size_t i = 1; i < hashes.size() && pair.empty(); ++i) {
        if (hashes[i].first == hashes[i - 1].first) pair = {hashes[i - 1].second, hashes[i].second};
    }
    ASSERT_EQ(pair.size(), 2u) << "no two keys share the top 32 bits of their hash";
    const Relation both = keys.withRows(pair);
    const Relation first = keys.withRows(Positions{pair[0]});
    const Relation second = keys.withRows(Positions{pair[1]});
    EXPECT_EQ(newDistinctRows(both, both.withoutRows()), (std::vector<bool>{true, true}));
    EXPECT_EQ(rowsAbsentFrom(first, second), std::vector<bool>{true});
    EXPECT_EQ(firstMatches(both, {0}, second, {0}), (Positions{noRow, 0}));
    EXPECT_EQ(firstEqualRows(both, {0}), (Positions{0, 1}));
}

// With a small limit on the copied keys, the rows are matched in many runs of
// partitions, with the results of one.
TEST(RowKeys, ManyRunsOfPartitionsMatchAsOne) {
    std::vector<Tuple> rows;
    std::vector<Tuple> others;
    for (int i = 0; i < 40'000; ++i) {
        rows.push_back({std::to_string(i % 9973), "v" + std::to_string(i % 3)});
        if (i % 2 == 0) others.push_back({std::to_string(i % 9973), "v" + std::to_string(i % 3)});
    }
    const Relation r = makeRelation("R", {integer("k"), varchar("v")}, rows);
    const Relation s = makeRelation("S", {integer("k"), varchar("v")}, others);
    const auto results = [&] {
        const KeyMatches both = keyMatches(r, {0, 1}, s, {0, 1});
        return std::tuple(both.firstOfRows, both.firstOfOther, rowsAbsentFrom(r, s), newDistinctRows(r, s),
                          firstEqualRows(r, {0}), keysAbsentFrom(s, {1}, r, {1}));
    };
    const auto inOneRun = results();
    setKeyRunBytes(4096);
    const auto inManyRuns = results();
    setKeyRunBytes(std::nullopt);
    EXPECT_TRUE(inManyRuns == inOneRun);
    std::map<Tuple, std::size_t> firstOfValue;
    for (std::size_t row = 0; row < others.size(); ++row)
        firstOfValue.emplace(others[row], row);
    Positions expected;
    for (const Tuple& row : rows)
        expected.push_back(firstOfValue.contains(row) ? firstOfValue[row] : noRow);
    EXPECT_EQ(std::get<0>(inManyRuns), expected);
}

}  // namespace
