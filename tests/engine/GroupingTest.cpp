/*
 * Checks distinctRows, sortRows and groupBy on relations built from literal or random cells. Small
 * tables pin down exact rows, column names, types and statuses. The larger random ones are
 * compared with a plain reference worked out in the test: a set of tuples already seen for
 * distinct rows, std::stable_sort for orders. Those references know nothing of the engine's faster
 * ways, so they hold whichever way a given input takes. The generators have fixed seeds, so a
 * failing input comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "UnitSupport.h"
#include "engine/Grouping.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::Names;
using unit::namesOf;
using unit::Rows;
using unit::rowsOf;
using unit::varchar;

TEST(Distinct, KeepsTheFirstOccurrenceOfEachRowInOrder) {
    const Relation r = makeRelation("R", {integer("a"), varchar("b")},
                                    {{"1", "x"}, {"2", "x"}, {"1", "x"}, {"01", "x"}, {"2", "x"}, {"1", "X"}});
    const Relation result = distinctRows(r);
    EXPECT_EQ(result.getTableName(), "TEMP");
    EXPECT_EQ(namesOf(result), namesOf(r));
    EXPECT_EQ(rowsOf(result), (Rows{{"1", "x"}, {"2", "x"}, {"01", "x"}, {"1", "X"}}));
    EXPECT_EQ(rowsOf(distinctRows(r.withoutRows())), Rows{});
}

// Relations of one or two INTEGER columns whose cells are all canonical
// integers find their duplicates by the integers; the result must be the
// first occurrence of each row by its texts all the same, over small and
// whole 32-bit ranges, and where some cell is written otherwise ("007" is
// not "7", "-0" is not "0").
TEST(Distinct, IntegerRowsKeepTheFirstOccurrenceOfEachText) {
    std::mt19937 random(13);
    const auto between = [&](long long low, long long high) {
        return std::to_string(std::uniform_int_distribution<long long>(low, high)(random));
    };
    const std::string max = std::to_string(INT32_MAX);
    const std::string min = std::to_string(INT32_MIN);
    struct Case {
        long long low, high;
        std::size_t width;
        std::vector<std::string> extra;  // cells put in at random
    };
    // 3000 rows over 51 values, or over 25 pairs, repeat heavily, while the whole 32-bit range
    // hardly repeats on its own and gets min and max mixed in to force duplicates. The last two
    // cases mix in spellings such as 007 beside 7.
    const Case cases[] = {
        {0, 50, 1, {}},
        {-3000, 3000, 1, {}},
        {INT32_MIN, INT32_MAX, 1, {min, max}},
        {-2, 2, 2, {}},
        {INT32_MAX - 3, INT32_MAX, 2, {max, min}},
        {0, 9, 1, {"007", "7", "-0", "0"}},
        {0, 9, 2, {"-0", "0", "+1"}},
    };
    for (const Case& c : cases) {
        Rows rows(3000);
        for (Tuple& row : rows) {
            for (std::size_t j = 0; j < c.width; ++j) {
                // With extra cells to give, about one cell in four is one of them. With none, the
                // condition stops before drawing, so the index range below, 0 to size minus 1, is
                // never 0 to -1.
                const bool extra = !c.extra.empty() && between(0, 3) == "0";
                row.push_back(extra ? c.extra[static_cast<std::size_t>(
                                          std::stoi(between(0, static_cast<long long>(c.extra.size()) - 1)))]
                                    : between(c.low, c.high));
            }
        }
        const Relation r = makeRelation(
            "R",
            c.width == 1 ? std::vector<Attribute>{integer("a")} : std::vector<Attribute>{integer("a"), integer("b")},
            rows);
        Rows expected;
        std::set<Tuple> seen;
        for (const Tuple& row : rows)
            if (seen.insert(row).second) expected.push_back(row);
        EXPECT_EQ(rowsOf(distinctRows(r)), expected) << c.low << " to " << c.high << ", width " << c.width;
    }
}

// One INTEGER column n and a VARCHAR column t; the row's position is in t's
// second character so that ties show their order.
Relation mixed() {
    // In n, the cells 7, 007 and 7x all read as 7 and +4 as 4, while abc, Abc, the empty cell and
    // 99999999999, which is beyond 32 bits, count as text.
    return makeRelation("R", {integer("n"), varchar("t")},
                        {{"10", "a0"},
                         {"abc", "b1"},
                         {"7", "c2"},
                         {"", "a3"},
                         {"-2", "b4"},
                         {"007", "c5"},
                         {"99999999999", "a6"},
                         {"7x", "b7"},
                         {"+4", "c8"},
                         {"Abc", "a9"}});
}

std::vector<std::string> column(const Relation& relation, std::size_t j) {
    return relation.getAttributes()[j].getValues();
}

TEST(Sort, OrdersIntegersNumericallyBeforeTheRestAsTextAndKeepsTies) {
    struct Case {
        const char* what;
        std::vector<SortKey> keys;
        std::vector<std::string> t;  // the resulting order, by the t column
    };
    // Ascending, the integers run -2, 4, 7, 7, 7, 10, then the texts by bytes: empty, 99999999999,
    // Abc, abc. Descending puts abc first and -2 last, but c2, c5, b7 keep their input order, so
    // it is not the ascending list read backwards.
    const Case cases[] = {
        {"integer column ascending", {{"n", false}}, {"b4", "c8", "c2", "c5", "b7", "a0", "a3", "a6", "a9", "b1"}},
        {"descending reverses the whole order, ties keep theirs",
         {{"n", true}},
         {"b1", "a9", "a6", "a3", "a0", "c2", "c5", "b7", "c8", "b4"}},
        {"text column, byte by byte", {{"t", false}}, {"a0", "a3", "a6", "a9", "b1", "b4", "b7", "c2", "c5", "c8"}},
        {"no keys keeps the order", {}, {"a0", "b1", "c2", "a3", "b4", "c5", "a6", "b7", "c8", "a9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Relation> sorted = sortRows(mixed(), c.keys);
        EXPECT_EQ(sorted.status, Status::ok);
        EXPECT_EQ(sorted.value.getTableName(), "TEMP");
        EXPECT_EQ(column(sorted.value, 1), c.t);
    }
}

TEST(Sort, LaterKeysBreakTiesAndTextOrderIsByUnsignedBytes) {
    // The bytes of B, a and b are 66, 97 and 98, and the two-byte text starts with 195. Compared
    // as signed chars that one would be negative and come first. Within equal k the larger v
    // leads: 6 before 3, 4 before 1.
    const Relation r = makeRelation("R", {varchar("k"), integer("v")},
                                    {{"b", "1"}, {"\xc3\xa9", "2"}, {"a", "3"}, {"b", "4"}, {"B", "5"}, {"a", "6"}});
    const Result<Relation> sorted = sortRows(r, {{"k", false}, {"v", true}});
    EXPECT_EQ(rowsOf(sorted.value),
              (Rows{{"B", "5"}, {"a", "6"}, {"a", "3"}, {"b", "4"}, {"b", "1"}, {"\xc3\xa9", "2"}}));
}

// Keys whose every cell reads as an integer take a faster way: the order must
// still be numeric per key, "desc" reversed, and stable for equal values
// however they are written.
TEST(Sort, IntegerKeysOrderAsNumbersAndKeepTies) {
    const std::vector<std::string> cells = {"-2147483648", "2147483647", "0", "-1", "1", "007", "7", "7x", "+7", " 3"};
    std::mt19937 random(7);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // stoll skips leading blanks and stops at the first character that is not a digit, so 7x, +7
    // and 007 give 7 and the cell with a blank gives 3.
    const auto number = [](const std::string& cell) { return std::stoll(cell); };
    // Rounds 0 to 2 have 5000 to 24999 rows, the others 0 to 11, so empty and single-row inputs
    // can come up too.
    for (int round = 0; round < 200; ++round) {
        // A few rounds long enough for the sort's passes to take several steps.
        Rows rows(round < 3 ? 5000 + pick(20000) : pick(12));
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = {cells[pick(cells.size())], cells[pick(cells.size())], std::to_string(i)};
        const Relation r = makeRelation("R", {integer("a"), integer("b"), varchar("at")}, rows);
        // Every third round sorts by b alone, so a's order must not leak in; the others sort by a
        // and then b, each direction drawn on its own.
        const std::vector<SortKey> keys = round % 3 == 0
                                              ? std::vector<SortKey>{{"b", round % 2 == 0}}
                                              : std::vector<SortKey>{{"a", pick(2) == 0}, {"b", pick(2) == 0}};
        Rows expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](const Tuple& x, const Tuple& y) {
            for (const SortKey& key : keys) {
                const std::size_t j = key.name == "a" ? 0 : 1;
                const long long p = number(x[j]);
                const long long q = number(y[j]);
                // Descending swaps the comparison rather than reversing the result, so rows with
                // equal keys stay in input order.
                if (p != q) return key.descending ? p > q : p < q;
            }
            return false;
        });
        EXPECT_EQ(rowsOf(sortRows(r, keys).value), expected);
    }
}

// Keys whose every cell is written as its integer is are written again from
// the sorted keys instead of gathered: their texts must come out unchanged,
// whatever the range of the values (narrow, or the whole 32 bits, where the
// keys and the row number do not fit one word), beside columns gathered as
// they are, and with one column named by both keys.
TEST(Sort, CanonicalIntegerKeysKeepTheirTextsAndTheStableOrder) {
    std::mt19937 random(5);
    const auto between = [&](long long low, long long high) {
        return std::to_string(std::uniform_int_distribution<long long>(low, high)(random));
    };
    const std::vector<std::string> odd = {"-0", "007", "+3", "5"};  // integers, not all canonical
    struct Case {
        long long aLow, aHigh, bLow, bHigh;
        bool oddB;
        std::vector<SortKey> keys;
    };
    // The ranges decide how much room the keys need. With 4000001 and 1000000 values they take 22
    // and 20 bits, and 5000 row numbers 13 more, 55 in all; two whole 32-bit ranges already fill
    // 64. When a is always 7, b alone decides. When a is named twice, the second key never
    // decides, since the rows it compares already have equal a.
    const Case cases[] = {
        {-50, 50, 0, 9, false, {{"a", false}, {"b", true}}},
        {0, 4000000, 0, 999999, false, {{"b", true}, {"a", false}}},
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, false, {{"a", true}, {"b", false}}},
        {7, 7, -3, 3, false, {{"a", false}, {"b", false}}},
        {-5, 5, 0, 0, true, {{"a", true}, {"b", false}}},
        {-1000, 1000, 0, 0, false, {{"a", false}, {"a", true}}},
        {INT32_MIN, INT32_MIN + 1, 0, 3, false, {{"a", true}}},
    };
    for (const std::size_t count : {std::size_t{1}, std::size_t{9}, std::size_t{5000}}) {
        for (const Case& c : cases) {
            Rows rows(count);
            for (std::size_t i = 0; i < count; ++i)
                rows[i] = {between(c.aLow, c.aHigh),
                           c.oddB ? odd[static_cast<std::size_t>(std::stoi(between(0, 3)))] : between(c.bLow, c.bHigh),
                           "r" + std::to_string(i)};
            const Relation r = makeRelation("R", {integer("a"), integer("b"), varchar("at")}, rows);
            Rows expected = rows;
            std::stable_sort(expected.begin(), expected.end(), [&](const Tuple& x, const Tuple& y) {
                for (const SortKey& key : c.keys) {
                    const std::size_t j = key.name == "a" ? 0 : 1;
                    const long long p = std::stoll(x[j]);
                    const long long q = std::stoll(y[j]);
                    if (p != q) return key.descending ? p > q : p < q;
                }
                return false;
            });
            // Rows are compared as text, so -0 coming back as 0, or 007 as 7, fails even though
            // the order is right.
            EXPECT_EQ(rowsOf(sortRows(r, c.keys).value), expected) << count << " rows, a from " << c.aLow;
        }
    }
}

// A text key, or more than two keys, takes the general way: runs sorted on
// their own and then merged. Long inputs with many ties must come out as the
// one stable order.
TEST(Sort, TextKeysOnManyRowsGiveTheStableOrder) {
    std::mt19937 random(11);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (const std::size_t count : {std::size_t{4096}, std::size_t{4097}, std::size_t{30001}}) {
        Rows rows(count);
        // One to three repeats of a, b or c give 9 texts, and with 50 numbers 450 key pairs, so
        // 30001 rows hold about 67 rows per pair.
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = {std::string(1 + pick(3), static_cast<char>('a' + pick(3))), std::to_string(pick(50)),
                       std::to_string(i)};
        const Relation r = makeRelation("R", {varchar("t"), integer("n"), varchar("at")}, rows);
        Rows expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [](const Tuple& x, const Tuple& y) {
            if (x[0] != y[0]) return x[0] > y[0];
            return std::stoi(x[1]) < std::stoi(y[1]);
        });
        EXPECT_EQ(rowsOf(sortRows(r, {{"t", true}, {"n", false}}).value), expected) << count;
    }
}

TEST(Sort, AnUnknownKeyLeavesTheRowsUnsorted) {
    // The first key is valid, yet its order must not show: the unknown second key leaves the input
    // order rather than a partly sorted one.
    const Result<Relation> sorted = sortRows(mixed(), {{"t", false}, {"missing", false}});
    EXPECT_EQ(sorted.status, Status::sortKeyNotFound);
    EXPECT_EQ(sorted.value.getTableName(), "TEMP");
    EXPECT_EQ(rowsOf(sorted.value), rowsOf(mixed()));
}

// Staff (name, dept, salary, note).
Relation staff() {
    return makeRelation(
        "E", {varchar("name", 8), varchar("dept", 6), integer("salary"), Attribute("note", "VARCHAR", false, 5)},
        {{"ann", "cs", "10", "q"},
         {"bob", "math", "x", "p"},
         {"cy", "cs", "5", "z"},
         {"dan", "cs", "010", "a"},
         {"eve", "math", "", "b"},
         {"fay", "bio", "-1", "b"}});
}

// Without a name the result column is called after the kind and attribute, as in sum_salary; a
// name such as top replaces that. count is used with no attribute.
Aggregate aggregate(AggregateKind kind, std::string attribute = {}, std::optional<std::string> name = {}) {
    return Aggregate{kind, std::move(attribute), std::move(name)};
}

TEST(Group, OneRowPerCombinationWithEveryAggregate) {
    // For cs the salaries 10, 5 and 010 sum to 25, and 25 / 3 is the average. In math no salary
    // reads as an integer: count still gives 2 because it counts rows, sum gives 0, and avg, min
    // and max are empty. Groups come in order of first appearance.
    const Result<Relation> result =
        groupBy(staff(), {"dept"},
                {aggregate(AggregateKind::count), aggregate(AggregateKind::sum, "salary"),
                 aggregate(AggregateKind::avg, "salary"), aggregate(AggregateKind::min, "salary"),
                 aggregate(AggregateKind::max, "salary", "top"), aggregate(AggregateKind::min, "note"),
                 aggregate(AggregateKind::max, "note")});
    ASSERT_EQ(result.status, Status::ok);
    const Relation& r = result.value;
    EXPECT_EQ(r.getTableName(), "TEMP");
    EXPECT_EQ(namesOf(r),
              (Names{"dept", "count", "sum_salary", "avg_salary", "min_salary", "top", "min_note", "max_note"}));
    // min and max give the first cell of the least or greatest value: 10 before 010.
    EXPECT_EQ(rowsOf(r), (Rows{{"cs", "3", "25", "8.333333333333334", "5", "10", "a", "z"},
                               {"math", "2", "0", "", "", "", "b", "p"},
                               {"bio", "1", "-1", "-1", "-1", "-1", "b", "b"}}));
    struct Type {
        std::string type;
        int length;
        bool key;
    };
    // The grouping column, min and max keep the type and length of their source column. count and
    // sum are INTEGER, while avg is VARCHAR because it can hold a fraction.
    const std::vector<Type> expected{{"VARCHAR", 6, false},  {"INTEGER", 0, false}, {"INTEGER", 0, false},
                                     {"VARCHAR", 32, false}, {"INTEGER", 0, false}, {"INTEGER", 0, false},
                                     {"VARCHAR", 5, false},  {"VARCHAR", 5, false}};
    for (std::size_t j = 0; j < expected.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(r.getAttributes()[j].getType(), expected[j].type);
        if (expected[j].type == "VARCHAR") {
            EXPECT_EQ(r.getAttributes()[j].getLength(), expected[j].length);
        }
        EXPECT_EQ(r.getAttributes()[j].isKey(), expected[j].key);
    }
}

TEST(Group, AverageIsTheShortestPlainDecimal) {
    struct Case {
        Rows cells;
        const char* avg;
        const char* sum;
    };
    // Unreadable cells leave both the sum and the divisor: 1, x, 2, 7 average as 10 / 3, not 10 /
    // 4. Three times 2147483647 is 6442450941, so the sum must be kept in more than 32 bits. A
    // whole average has no decimal point.
    const Case cases[] = {
        {{{"2"}, {"3"}}, "2.5", "5"},
        {{{"3"}}, "3", "3"},
        {{{"-1"}, {"0"}, {"0"}, {"0"}}, "-0.25", "-1"},
        {{{"1"}, {"0"}, {"0"}}, "0.3333333333333333", "1"},
        {{{"1"}, {"x"}, {"2"}, {"7"}}, "3.3333333333333335", "10"},
        {{{"2147483647"}, {"2147483647"}, {"2147483647"}}, "2147483647", "6442450941"},
        {{{"x"}}, "", "0"},
    };
    for (const Case& c : cases) {
        const Relation r = makeRelation("R", {integer("v")}, c.cells);
        const Result<Relation> result =
            groupBy(r, {}, {aggregate(AggregateKind::avg, "v"), aggregate(AggregateKind::sum, "v")});
        EXPECT_EQ(rowsOf(result.value), (Rows{{c.avg, c.sum}}));
    }
    // 1 / 100000 has the shorter spelling 1e-05, which a plain decimal must not use.
    Rows many(100000, Tuple{"0"});
    many[0] = {"1"};
    const Result<Relation> small =
        groupBy(makeRelation("R", {integer("v")}, many), {}, {aggregate(AggregateKind::avg, "v")});
    EXPECT_EQ(rowsOf(small.value), (Rows{{"0.00001"}}));
}

TEST(Group, WholeRelationAndEmptyLists) {
    const Relation empty = staff().withoutRows();
    // With no grouping names the whole relation is one group, even without rows, so count gives 0
    // and max an empty cell. Grouped by dept, an empty relation has no groups and so no rows.
    const Result<Relation> counted =
        groupBy(empty, {}, {aggregate(AggregateKind::count), aggregate(AggregateKind::max, "name")});
    EXPECT_EQ(rowsOf(counted.value), (Rows{{"0", ""}}));
    EXPECT_EQ(rowsOf(groupBy(empty, {"dept"}, {aggregate(AggregateKind::count)}).value), Rows{});
    const Result<Relation> nothing = groupBy(staff(), {}, {});
    EXPECT_EQ(nothing.status, Status::ok);
    EXPECT_EQ(nothing.value.getSize(), 0);
    const Result<Relation> twice = groupBy(staff(), {"dept", "dept"}, {});
    EXPECT_EQ(namesOf(twice.value), (Names{"dept", "dept"}));
    EXPECT_EQ(rowsOf(twice.value), (Rows{{"cs", "cs"}, {"math", "math"}, {"bio", "bio"}}));
}

TEST(Group, ChecksNamesThenAggregatesInOrder) {
    struct Case {
        Names names;
        std::vector<Aggregate> aggregates;
        Status status;
    };
    // Grouping names are checked before the aggregates, so room is reported though sum over name
    // is wrong too. Aggregates are then checked first to last: the second and third cases put a
    // different fault first, and the status follows. min takes text, while sum and avg need an
    // INTEGER column.
    const Case cases[] = {
        {{"dept", "room"}, {aggregate(AggregateKind::sum, "name")}, Status::groupAttributeNotFound},
        {{"dept"},
         {aggregate(AggregateKind::sum, "name"), aggregate(AggregateKind::min, "room")},
         Status::groupNeedsInteger},
        {{"dept"},
         {aggregate(AggregateKind::min, "room"), aggregate(AggregateKind::avg, "name")},
         Status::groupAttributeNotFound},
        {{"dept"}, {aggregate(AggregateKind::avg, "note")}, Status::groupNeedsInteger},
        {{"dept"}, {aggregate(AggregateKind::min, "note"), aggregate(AggregateKind::count)}, Status::ok},
    };
    for (const Case& c : cases) {
        const Result<Relation> result = groupBy(staff(), c.names, c.aggregates);
        EXPECT_EQ(result.status, c.status);
        if (c.status != Status::ok) {
            EXPECT_EQ(result.value.getTableName(), "TEMP");
            EXPECT_EQ(result.value.getSize(), 0);
        }
    }
}

}  // namespace
