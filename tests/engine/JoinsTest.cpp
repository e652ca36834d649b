/*
 * Runs the join-like operators on small relations built in memory and compares the rows, attribute
 * names and table name of what comes back. Rows are compared as ordered lists, so an expectation
 * fixes order and repeats as well as content. Intersection and division can refuse their operands:
 * they return a status next to a relation, and on refusal that relation is the first operand. The
 * joins return a plain relation, and attributes pair up by name, not by position or type.
 */
#include <gtest/gtest.h>

#include "UnitSupport.h"
#include "engine/DBEngine.h"
#include "engine/Joins.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::Names;
using unit::namesOf;
using unit::Rows;
using unit::rowsOf;
using unit::varchar;

// E (name, dept) and D (dept, head), the staff and the departments.
Relation staff() {
    // The dept "CS" differs from "cs" only in case, and "math" has no department, so neither row
    // may find a partner. The length 6 differs from the 4 in departments(), which shows whose dept
    // attribute a join kept.
    return makeRelation("E", {varchar("name", 8), varchar("dept", 6)},
                        {{"ann", "cs"}, {"bob", "math"}, {"cy", "cs"}, {"dan", "CS"}});
}
Relation departments() {
    // Two heads for "cs" make one staff row match twice, and "bio" matches nobody. The key flag
    // and length 9 of head are there to be found again in the joined schema.
    return makeRelation("D", {varchar("dept", 4), Attribute("head", "VARCHAR", true, 9)},
                        {{"cs", "kay"}, {"bio", "lee"}, {"cs", "max"}});
}

TEST(CommonNames, FirstAttributeOfEachSharedNameInTheFirstOperandsOrder) {
    const Relation a = makeRelation("A", {integer("x"), integer("y"), integer("x"), integer("z")});
    const Relation b = makeRelation("B", {integer("z"), integer("x"), integer("w"), integer("x")});
    const CommonNames common = commonNames(a, b);
    // The two lists are parallel: x is at 0 in A and 1 in B, z at 3 in A and 0 in B. The later x
    // of either operand is not listed.
    EXPECT_EQ(common.first, (ColumnList{0, 3}));
    EXPECT_EQ(common.second, (ColumnList{1, 0}));
    EXPECT_TRUE(commonNames(a, makeRelation("C", {integer("q")})).first.empty());
}

TEST(Intersection, KeepsTheFirstOperandsRowsInOrderWithRepeats) {
    // The row with "01" must drop out although id is an INTEGER, because cells are compared as
    // text and B holds only "1".
    const Relation a =
        makeRelation("A", {integer("id"), varchar("v")}, {{"1", "a"}, {"2", "b"}, {"1", "a"}, {"3", "c"}, {"01", "a"}});
    // The types are swapped against A, yet the operands count as compatible, since the names agree
    // position by position. The result then takes A's types.
    const Relation b = makeRelation("B", {varchar("id", 3), integer("v")}, {{"3", "c"}, {"1", "a"}, {"1", "a"}});
    const Result<Relation> result = intersection(a, b);
    EXPECT_EQ(result.status, Status::ok);
    EXPECT_EQ(result.value.getTableName(), "TEMP");
    EXPECT_EQ(result.value.getAttributes()[0].getType(), "INTEGER");
    // Both copies of the first operand's row stay, and the two copies in B do not multiply them.
    EXPECT_EQ(rowsOf(result.value), (Rows{{"1", "a"}, {"1", "a"}, {"3", "c"}}));
    EXPECT_EQ(rowsOf(intersection(a, a.withoutRows()).value), Rows{});
}

TEST(Intersection, IncompatibleOperandsGiveTheFirstUnderItsOwnName) {
    const Relation a = makeRelation("A", {integer("id"), varchar("v")}, {{"1", "a"}});
    // The first candidate has the same names in another order, the second only a leading part of
    // them. Either is enough to refuse.
    for (const Relation& b : {makeRelation("B", {varchar("v"), integer("id")}, {{"a", "1"}}),
                              makeRelation("B", {integer("id")}, {{"1"}})}) {
        const Result<Relation> result = intersection(a, b);
        EXPECT_EQ(result.status, Status::intersectIncompatible);
        // The name "A" instead of "TEMP" tells the returned operand from a computed result.
        EXPECT_EQ(result.value.getTableName(), "A");
        EXPECT_EQ(rowsOf(result.value), (Rows{{"1", "a"}}));
    }
}

TEST(NaturalJoin, PairsRowsEqualOnCommonNamesInProductOrder) {
    const Relation joined = naturalJoin(staff(), departments());
    EXPECT_EQ(joined.getTableName(), "TEMP");
    EXPECT_EQ(namesOf(joined), (Names{"name", "dept", "head"}));
    // The first operand is the outer loop: ann meets kay and max before cy does, each in the order
    // of D.
    EXPECT_EQ(rowsOf(joined),
              (Rows{{"ann", "cs", "kay"}, {"ann", "cs", "max"}, {"cy", "cs", "kay"}, {"cy", "cs", "max"}}));
    // The kept attributes are copies: the first's dept, the second's head with its key flag.
    EXPECT_EQ(joined.getAttributes()[1].getLength(), 6);
    EXPECT_TRUE(joined.getAttributes()[2].isKey());
    EXPECT_EQ(joined.getAttributes()[2].getLength(), 9);
}

TEST(NaturalJoin, MatchesOnEveryCommonNameAndKeepsTheSecondsOtherAttributes) {
    const Relation a = makeRelation("A", {integer("x"), integer("y")}, {{"1", "1"}, {"1", "2"}, {"2", "2"}});
    // The common names stand in another order here, so cells must be paired by name. Only x=1, y=2
    // occurs in both operands, and it matches two rows of B; matching on y alone would also pair
    // {"1", "1"} with the "r" row.
    const Relation b = makeRelation("B", {integer("y"), integer("w"), integer("x"), integer("w")},
                                    {{"2", "p", "1", "q"}, {"1", "r", "2", "s"}, {"2", "t", "1", "u"}});
    const Relation joined = naturalJoin(a, b);
    EXPECT_EQ(namesOf(joined), (Names{"x", "y", "w", "w"}));
    EXPECT_EQ(rowsOf(joined), (Rows{{"1", "2", "p", "q"}, {"1", "2", "t", "u"}}));
}

TEST(NaturalJoin, WithoutCommonNamesIsTheProduct) {
    const Relation a = makeRelation("A", {integer("id"), varchar("name")}, {{"1", "a"}, {"2", "b"}});
    const Relation b = makeRelation("B", {varchar("x")}, {{"p"}, {"q"}, {"r"}});
    const DBEngine engine;
    const Relation joined = naturalJoin(a, b);
    const Relation product = engine.crossProduct(a, b);
    EXPECT_EQ(namesOf(joined), namesOf(product));
    EXPECT_EQ(rowsOf(joined), rowsOf(product));
    EXPECT_EQ(rowsOf(naturalJoin(a, b.withoutRows())), Rows{});
    // An operand without attributes still lets the other's names through.
    EXPECT_EQ(namesOf(naturalJoin(Relation("TEMP"), b)), (Names{"x"}));
}

TEST(SemiAndAntijoin, SplitTheFirstsRowsByWhetherSomeRowMatches) {
    // For a given second operand, semi and anti together hold each row of the first exactly once.
    struct Case {
        const char* what;
        Relation second;
        Rows semi;
        Rows anti;
    };
    const Relation e = staff();
    // Without common names there is nothing to differ on, so a single row in the second operand
    // matches every staff row and no row matches none. In the last case "math" belongs to bob and
    // "ann" to a "cs" row, so that pair matches nobody.
    const Case cases[] = {
        {"matched on dept, repeats of the second do not repeat rows",
         departments(),
         {{"ann", "cs"}, {"cy", "cs"}},
         {{"bob", "math"}, {"dan", "CS"}}},
        {"no common names, the second has rows", makeRelation("X", {integer("q")}, {{"1"}}), rowsOf(e), {}},
        {"no common names, the second has no rows", makeRelation("X", {integer("q")}), {}, rowsOf(e)},
        {"every common name must match",
         makeRelation("X", {varchar("dept"), varchar("name")}, {{"cs", "cy"}, {"math", "ann"}}),
         {{"cy", "cs"}},
         {{"ann", "cs"}, {"bob", "math"}, {"dan", "CS"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Relation semi = semijoin(e, c.second);
        const Relation anti = antijoin(e, c.second);
        EXPECT_EQ(namesOf(semi), namesOf(e));
        EXPECT_EQ(namesOf(anti), namesOf(e));
        EXPECT_EQ(semi.getTableName(), "TEMP");
        EXPECT_EQ(rowsOf(semi), c.semi);
        EXPECT_EQ(rowsOf(anti), c.anti);
    }
    // Repeats in the first operand survive, though "cs" also matches two staff rows.
    const Relation repeated = makeRelation("R", {varchar("dept")}, {{"cs"}, {"cs"}, {"bio"}});
    EXPECT_EQ(rowsOf(semijoin(repeated, e)), (Rows{{"cs"}, {"cs"}}));
}

// A combination is the dividend's cells outside the divisor's attributes, here usually student and
// year. The result lists each once, in the order of its first row in the dividend.
TEST(Division, KeepsTheCombinationsThatOccurWithEveryDivisorRow) {
    // Takes (student, year, course): who took every course of the divisor.
    const Relation takes = makeRelation("Takes", {varchar("student"), integer("year"), varchar("course")},
                                        {{"ann", "1", "db"},
                                         {"bob", "1", "db"},
                                         {"ann", "1", "ai"},
                                         {"ann", "1", "db"},
                                         {"cy", "2", "ai"},
                                         {"bob", "1", "os"},
                                         {"cy", "2", "db"},
                                         {"bob", "2", "ai"},
                                         {"dan", "1", "db"}});
    struct Case {
        const char* what;
        Relation divisor;
        Names names;
        Rows rows;
    };
    // With db and ai, bob fails because his db falls in year 1 and his ai in year 2, which are two
    // combinations. The repeated db in the divisor must count once, and so must ann's repeated db
    // row, or counting matches would go wrong. With no divisor attributes the whole row is the
    // combination, so the nine rows shrink to eight.
    const Case cases[] = {
        {"two courses, repeated in the divisor",
         makeRelation("C", {varchar("course")}, {{"db"}, {"ai"}, {"db"}}),
         {"student", "year"},
         {{"ann", "1"}, {"cy", "2"}}},
        {"a divisor without rows: every distinct combination",
         makeRelation("C", {varchar("course")}),
         {"student", "year"},
         {{"ann", "1"}, {"bob", "1"}, {"cy", "2"}, {"bob", "2"}, {"dan", "1"}}},
        {"two divisor attributes",
         makeRelation("C", {varchar("course"), integer("year")}, {{"db", "1"}, {"ai", "1"}}),
         {"student"},
         {{"ann"}}},
        {"the divisor has every name: no attributes, no rows",
         makeRelation("C", {varchar("course"), varchar("student"), integer("year")}, {{"db", "ann", "1"}}),
         {},
         {}},
        {"a divisor without attributes: the distinct rows",
         Relation("TEMP"),
         {"student", "year", "course"},
         {{"ann", "1", "db"},
          {"bob", "1", "db"},
          {"ann", "1", "ai"},
          {"cy", "2", "ai"},
          {"bob", "1", "os"},
          {"cy", "2", "db"},
          {"bob", "2", "ai"},
          {"dan", "1", "db"}}},
        {"no combination has the divisor's value",
         makeRelation("C", {varchar("course")}, {{"ml"}}),
         {"student", "year"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Relation> result = division(takes, c.divisor);
        EXPECT_EQ(result.status, Status::ok);
        EXPECT_EQ(result.value.getTableName(), "TEMP");
        EXPECT_EQ(namesOf(result.value), c.names);
        EXPECT_EQ(rowsOf(result.value), c.rows);
    }
}

TEST(Division, ADivisorNameTheDividendLacksGivesTheDividend) {
    const Relation takes = makeRelation("Takes", {varchar("student"), varchar("course")}, {{"ann", "db"}});
    // One missing name, room, is enough to refuse, even though course is shared and the divisor
    // has no rows.
    const Result<Relation> result = division(takes, makeRelation("C", {varchar("course"), varchar("room")}));
    EXPECT_EQ(result.status, Status::divisorNameMissing);
    EXPECT_EQ(result.value.getTableName(), "Takes");
    EXPECT_EQ(rowsOf(result.value), (Rows{{"ann", "db"}}));
}

}  // namespace
