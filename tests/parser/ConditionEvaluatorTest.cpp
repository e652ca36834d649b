/*
 * Runs textual conditions over small in-memory relations and checks which rows come back, in what
 * order, under which table name, and what is printed. The fixture's evaluate tokenizes the text,
 * hands it to evaluateCondition, and then reports the problems through readStatement, so a fatal
 * problem shows up as an exit status instead of ending the test program. The relation it returns
 * carries the selected rows; the printed text and the status go into the shared outcome member,
 * which the next evaluate overwrites, so a test must check it first. Most tests walk a table of
 * conditions with hand-worked results, while the last two build large inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "UnitSupport.h"
#include "common/IntegerText.h"
#include "engine/DBEngine.h"
#include "parser/Evaluation.h"
#include "parser/Parser.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::Names;
using unit::outputOf;
using unit::Rows;
using unit::rowsOf;
using unit::varchar;

// Messages are compared with the whole captured output, so the line ends matter: the first two end
// in a newline and missingAttribute does not.
constexpr const char* notAnInteger = "Attribute type is not an INTEGER.\n";
constexpr const char* unexpectedEnd = "Syntax error! unexpected end of statement.\n";
constexpr const char* missingAttribute = "Failure to return: the requested attribute does not exist.";

// One column n of INTEGER cells, each written differently.
const Names numberCells = {"9",   "10",          "30",          "030", "-5", "12abc", " 7",
                           "abc", "99999999999", "-2147483648", "",    "-",  "+4"};

// Filters by exact text and keeps the order of numberCells, which is also the row order of
// numbers(). Leaving out "30" therefore still keeps "030", as a text comparison must.
Names allNumbersBut(const Names& leftOut) {
    Names cells;
    for (const std::string& cell : numberCells)
        if (std::find(leftOut.begin(), leftOut.end(), cell) == leftOut.end()) cells.push_back(cell);
    return cells;
}

// Makes one row per cell in list order, so an expected list of cells also fixes the expected order
// of rows.
Relation numbers() {
    Rows rows;
    for (const std::string& cell : numberCells)
        rows.push_back({cell});
    return makeRelation("N", {integer("n")}, rows);
}

// Rows r0 to r4 with every combination of interest of a, b and c.
Relation grid(const Rows& rows = {{"r0", "1", "1", "0"},
                                  {"r1", "0", "0", "1"},
                                  {"r2", "1", "0", "1"},
                                  {"r3", "0", "1", "1"},
                                  {"r4", "1", "0", "0"}}) {
    // The default rows differ in a, b and c so that each grouping of a chain selects a
    // recognisable set of ids. For example, a is "1" in r0, r2 and r4, b in r0 and r3, and c in
    // r1, r2 and r3.
    return makeRelation("G", {varchar("id"), varchar("a"), varchar("b"), varchar("c")}, rows);
}

// An absent attribute gives an empty list, just as a column without rows does. An expected empty
// list therefore says little unless the attribute names are checked as well.
Names columnOf(const Relation& relation, const std::string& name) {
    const auto index = relation.attributeIndex(name);
    return index ? relation[static_cast<int>(*index)].getValues() : Names{};
}

// What an evaluation printed through the shell's report, and whether it ends
// the run.
struct Outcome {
    std::string output;
    // Empty when the run may carry on, otherwise the exit status that the shell would end with.
    std::optional<int> stopStatus;
};

class Conditions : public ::testing::Test {
protected:
    DBEngine engine;
    // Holds the result of the latest evaluate call and nothing of earlier ones.
    Outcome outcome;

    // Evaluates the condition tokens as select does: the rows the evaluator
    // selects, the messages of its problems, and the Flow they leave.
    Relation evaluate(const TokenList& tokens, const Relation& input) {
        // The evaluation comes before the output is captured. Only what reportProblems prints
        // lands in outcome.output, so the evaluator is expected to return its problems and not
        // print them.
        const ConditionRows selected = evaluateCondition(tokens, input);
        Flow flow = Flow::carryOn;
        // Reporting happens inside readStatement because that call turns a stop into a Flow value.
        // The cursor passed to the inner lambda is ignored, since the tokens have already been
        // evaluated.
        outcome.output = outputOf(
            [&] { flow = readStatement(TokenCursor(tokens), [&](TokenCursor&) { reportProblems(selected); }).flow; });
        // Tests call evaluate in loops on one fixture, so a status left by an earlier stop has to
        // be cleared before this one is judged.
        outcome.stopStatus.reset();
        if (flow != Flow::carryOn) outcome.stopStatus = exitStatus(flow);
        // These two checks run for every condition in the suite: a fatal problem must lead to
        // failRun and nothing else may, and a complete evaluation must print nothing while an
        // incomplete one must print something.
        EXPECT_EQ(selected.fatal(), flow == Flow::failRun);
        EXPECT_EQ(selected.complete(), outcome.output.empty());
        // The selected row positions are applied in their given order, so the order in which an
        // "||" adds rows stays visible to the tests.
        Relation result = input.withRows(selected.rows);
        // The name depends on whether a union was evaluated, not on whether it added rows: a ==
        // "9" || b == "9" selects nothing and is still named TEMP.
        if (selected.unionEvaluated) result.setTableName("TEMP");
        return result;
    }
    // The condition written with blanks between its tokens.
    Relation evaluate(const std::string& written, const Relation& input) { return evaluate(tokenize(written), input); }
};

// The cells are the expected values of the compared column, in row order.
struct NumberCase {
    const char* written;
    Names cells;
};

// Equality works on text and ordering on the number at the start of the text. For n < "10", " 7"
// counts as 7 and "+4" as 4 and both stay, "12abc" counts as 12 and goes, and "abc", "" and
// "99999999999" have no 32-bit number and fail.
TEST_F(Conditions, LiteralOperandsForEachOperator) {
    const Relation input = numbers();
    const NumberCase cases[] = {
        {"n == \"30\"", {"30"}},
        {"n == \"030\"", {"030"}},
        {"n != \"30\"", allNumbersBut({"30"})},
        {"n < \"10\"", {"9", "-5", " 7", "-2147483648", "+4"}},
        {"n > \"10\"", {"30", "030", "12abc"}},
        {"n >= \"10\"", {"10", "30", "030", "12abc"}},
        {"n <= \"10\"", {"9", "10", "-5", " 7", "-2147483648", "+4"}},
        {"n >= \"+30\"", {"30", "030"}},
        {"n < \"-5\"", {"-2147483648"}},
        {"n > \"-2147483648\"", {"9", "10", "30", "030", "-5", "12abc", " 7", "+4"}},
        {"n <= \"12\"", {"9", "10", "-5", "12abc", " 7", "-2147483648", "+4"}},
        // Texts without a number, or with one beyond 32 bits, satisfy no ordering.
        {"n < \"x\"", {}},
        {"n >= \"-\"", {}},
        {"n <= \"2147483648\"", {}},
        {"n > \"\"", {}},
        // The literal's text ends at its last quote; a lone quote is the empty text.
        {"n == \"", {""}},
        {"n == \"\"", {""}},
        {"n == \"30", {"30"}},
        {"n == \"30\"x", {"30"}},
        {"n == \"12abc\"", {"12abc"}},
        // An unknown operator keeps every row; a bare right operand makes no comparison.
        {"n ~ \"30\"", numberCells},
        {"n == 30", numberCells},
        {"n < 10", numberCells},
    };
    for (const NumberCase& c : cases) {
        const Relation result = evaluate(c.written, input);
        EXPECT_EQ(outcome.output, "") << c.written;
        EXPECT_FALSE(outcome.stopStatus) << c.written;
        EXPECT_EQ(result.getTableName(), "N") << c.written;
        EXPECT_EQ(result.getAttributeNames(), (Names{"n"})) << c.written;
        EXPECT_EQ(columnOf(result, "n"), c.cells) << c.written;
    }
}

// The row with a "030" and b "30" separates the two kinds of comparison: it fails a == b because
// the texts differ, yet passes both a <= b and a >= b because both read as 30. With the attribute
// named "1" present, a == "1" compares two columns, so the row holding 5 and 5 matches.
TEST_F(Conditions, AttributeOperandsAreComparedRowByRow) {
    // The attribute named "1" (with its quotes) is an attribute operand, never a literal.
    const Relation input = makeRelation("P", {integer("a"), integer("b"), varchar("c"), varchar("d"), integer("\"1\"")},
                                        {{"1", "1", "x", "x", "1"},
                                         {"2", "10", "x", "y", "2"},
                                         {"030", "30", "y", "y", "1"},
                                         {"5", "3", "z", "x", "5"}});
    const NumberCase cases[] = {
        {"a == b", {"1"}},
        {"a != b", {"2", "030", "5"}},
        {"a < b", {"2"}},
        {"a <= b", {"1", "2", "030"}},
        {"a > b", {"5"}},
        {"a >= b", {"1", "030", "5"}},
        {"c == d", {"1", "030"}},
        {"c != d", {"2", "5"}},
        {"a == \"1\"", {"1", "2", "5"}},
        {"a > \"1\"", {"030"}},
    };
    for (const NumberCase& c : cases) {
        const Relation result = evaluate(c.written, input);
        EXPECT_EQ(outcome.output, "") << c.written;
        EXPECT_EQ(result.getTableName(), "P");
        EXPECT_EQ(columnOf(result, "a"), c.cells) << c.written;
        // Counts whole rows as well, independently of the column lookup.
        EXPECT_EQ(rowsOf(result).size(), c.cells.size());
    }
}

// The type test belongs to the comparison and not to its rows, so it stops the run even when no
// row would be compared. The type must be exactly INTEGER: the attribute e, declared "integer", is
// refused too.
TEST_F(Conditions, OrderingOnANonIntegerAttributeStopsWithStatusOne) {
    const std::vector<Attribute> schema = {integer("a"), varchar("c"), Attribute("e", "integer", false),
                                           varchar("\"1\"")};
    const Relation filled = makeRelation("P", schema, {{"1", "x", "2", "y"}});
    const Relation empty = makeRelation("P", schema);
    // In a == "1" && c < "x" the first comparison already rejects the filled row, as "1" differs
    // from "y" in the attribute named "1", and the second still stops. In the last condition the
    // left side has already taken the row, and the right side stops as well.
    for (const char* written : {"c > \"1\"", "c < a", "a >= c", "e <= \"1\"", "a > \"1\"", "a == \"1\" && c < \"x\"",
                                "c == \"x\" || a <= c"}) {
        for (const Relation* input : {&filled, &empty}) {
            evaluate(written, *input);
            EXPECT_EQ(outcome.stopStatus, 1) << written << " over " << rowsOf(*input).size() << " rows";
            EXPECT_EQ(outcome.output, notAnInteger) << written;
        }
    }
    // Equality and inequality compare text, so they accept attributes of any type.
    for (const char* written : {"c == \"x\"", "c != a", "e == \"2\""}) {
        evaluate(written, filled);
        EXPECT_FALSE(outcome.stopStatus) << written;
    }
}

struct ChainCase {
    const char* written;
    Names ids;
    const char* name;
};

// A chain reads as its first comparison joined to the whole rest. So a == "1" && b == "1" || c ==
// "1" means a and (b or c): of r0, r2 and r4, r0 passes b and r2 then passes c, while r3 is out
// although its c is "1". An "||" lists the left rows first and then the new ones from the right,
// which is why r3 comes before r1 in the chain of three alternatives.
TEST_F(Conditions, ConnectivesGroupToTheRightWithUnionOrder) {
    const Relation input = grid();
    const ChainCase cases[] = {
        {"a == \"1\"", {"r0", "r2", "r4"}, "G"},
        {"a == \"1\" && c == \"1\"", {"r2"}, "G"},
        {"a == \"1\" && c == \"1\" && b == \"1\"", {}, "G"},
        {"a == \"9\" && b == \"1\"", {}, "G"},
        {"a == \"1\" || a == \"0\"", {"r0", "r2", "r4", "r1", "r3"}, "TEMP"},
        {"c == \"1\" || a == \"1\"", {"r1", "r2", "r3", "r0", "r4"}, "TEMP"},
        {"a == \"9\" || b == \"9\"", {}, "TEMP"},
        {"a == \"1\" && b == \"1\" || c == \"1\"", {"r0", "r2"}, "TEMP"},
        {"c == \"1\" || a == \"1\" && b == \"0\"", {"r1", "r2", "r3", "r4"}, "TEMP"},
        {"a == \"1\" || b == \"1\" || c == \"1\"", {"r0", "r2", "r4", "r3", "r1"}, "TEMP"},
        // An unknown operator keeps every row and the chain goes on.
        {"a ~ \"1\" && b == \"1\"", {"r0", "r3"}, "G"},
        // A bare right operand is left for the connective step, which it ends...
        {"a == 1 || b == \"1\"", {"r0", "r1", "r2", "r3", "r4"}, "G"},
        // ...unless it is itself a connective.
        {"a == && b == \"1\"", {"r0", "r3"}, "G"},
        {"a == \"1\" ; b == \"1\"", {"r0", "r2", "r4"}, "G"},
    };
    for (const ChainCase& c : cases) {
        const Relation result = evaluate(c.written, input);
        EXPECT_EQ(outcome.output, "") << c.written;
        EXPECT_EQ(result.getTableName(), c.name) << c.written;
        EXPECT_EQ(result.getAttributeNames(), (Names{"id", "a", "b", "c"})) << c.written;
        EXPECT_EQ(columnOf(result, "id"), c.ids) << c.written;
    }
}

// Rows 0 and 2 have equal values. Found on the left of "||" both stay; found on the right they are
// added once, and not at all if the left already has that value. Without an "||" no duplicates are
// removed.
TEST_F(Conditions, AlternativesKeepTheLeftDuplicatesAndAddRightRowsOnce) {
    const Relation input = makeRelation("D", {integer("a"), varchar("b")}, {{"1", "p"}, {"2", "q"}, {"1", "p"}});
    EXPECT_EQ(rowsOf(evaluate("a == \"1\" || b == \"p\"", input)), (Rows{{"1", "p"}, {"1", "p"}}));
    EXPECT_EQ(rowsOf(evaluate("a == \"0\" || a == \"1\"", input)), (Rows{{"1", "p"}}));
    EXPECT_EQ(rowsOf(evaluate("a == \"2\" || a == \"1\"", input)), (Rows{{"2", "q"}, {"1", "p"}}));
    EXPECT_EQ(rowsOf(evaluate("a == \"1\"", input)), (Rows{{"1", "p"}, {"1", "p"}}));
}

// The blank splits the value into two tokens. The first, a quote followed by New, is a literal
// without its closing quote and compares as New; the second stands where a connective is expected
// and ends the chain. The row "x" is thus not selected, and the name C shows that no union took
// place.
TEST_F(Conditions, AQuotedValueWithABlankComparesItsFirstWordAndEndsTheChain) {
    const Relation input = makeRelation("C", {varchar("city")}, {{"New"}, {"New York"}, {"x"}});
    const Relation result = evaluate("city == \"New York\" || city == \"x\"", input);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(result.getTableName(), "C");
    EXPECT_EQ(rowsOf(result), (Rows{{"New"}}));
}

TEST_F(Conditions, TheFirstAttributeOfARepeatedNameIsCompared) {
    const Relation once = makeRelation("A", {integer("id")}, {{"1"}, {"2"}, {"1"}});
    // Both columns of the product are named id. The name TEMP comes from the product itself here,
    // as the conditions below contain no "||".
    const Relation product = engine.crossProduct(once, once);
    const Relation result = evaluate("id == \"1\"", product);
    EXPECT_EQ(result.getTableName(), "TEMP");
    // Rows 0 and 2 of the left side hold "1", and each pairs with three right rows, giving six. A
    // lookup that took the second id would select different pairs.
    EXPECT_EQ(rowsOf(result), (Rows{{"1", "1"}, {"1", "2"}, {"1", "1"}, {"1", "1"}, {"1", "2"}, {"1", "1"}}));
    EXPECT_EQ(rowsOf(evaluate("id > \"1\"", product)), (Rows{{"2", "1"}, {"2", "2"}, {"2", "1"}}));
}

// The ordering operators are applied to the INTEGER attributes a and b, because using c would stop
// on its type even without rows.
TEST_F(Conditions, ARelationWithoutRowsGivesNoRowsForEveryOperator) {
    const Relation input = makeRelation("E", {integer("a"), integer("b"), varchar("c")});
    for (const std::string op : {"==", "!=", ">=", "<=", ">", "<"}) {
        for (const std::string& written : {"a " + op + " \"1\"", "a " + op + " b", "c == \"1\" && a " + op + " b"}) {
            const Relation result = evaluate(written, input);
            EXPECT_EQ(outcome.output, "") << written;
            EXPECT_EQ(result.getTableName(), "E") << written;
            EXPECT_EQ(result.getAttributeNames(), (Names{"a", "b", "c"})) << written;
            EXPECT_TRUE(rowsOf(result).empty()) << written;
        }
    }
    EXPECT_TRUE(rowsOf(evaluate("c == \"1\" || a < b", input)).empty());
}

struct DecisionCase {
    const char* written;
    const char* output;
    Names ids;
    const char* name;
};

// Neither problem stops the run. A missing attribute makes its own comparison select nothing, even
// with "!=", and the chain goes on, so an alternative after it still gives rows. A chain cut short
// after "&&" gives nothing, while one cut short after "||" keeps the rows found on the left.
TEST_F(Conditions, RunningOutOfTokensAndMissingAttributesSelectNoRows) {
    const Relation input = grid();
    const DecisionCase cases[] = {
        {"", unexpectedEnd, {}, "G"},
        {"a", unexpectedEnd, {}, "G"},
        {"a ==", unexpectedEnd, {}, "G"},
        {"a == \"1\" &&", unexpectedEnd, {}, "G"},
        {"a == \"1\" && b", unexpectedEnd, {}, "G"},
        {"a == \"1\" ||", unexpectedEnd, {"r0", "r2", "r4"}, "TEMP"},
        {"a == \"1\" || b ==", unexpectedEnd, {"r0", "r2", "r4"}, "TEMP"},
        {"a == \"9\" || b", unexpectedEnd, {}, "TEMP"},
        {"zz == \"1\"", missingAttribute, {}, "G"},
        {"zz == \"1\" || a == \"1\"", missingAttribute, {"r0", "r2", "r4"}, "TEMP"},
        {"a == \"1\" || zz == \"1\"", missingAttribute, {"r0", "r2", "r4"}, "TEMP"},
        {"a == \"1\" && zz != \"1\"", missingAttribute, {}, "G"},
        // No type test for a missing attribute, even against a VARCHAR one.
        {"zz > \"1\" || a == \"1\"", missingAttribute, {"r0", "r2", "r4"}, "TEMP"},
        {"zz >= id || a == \"1\"", missingAttribute, {"r0", "r2", "r4"}, "TEMP"},
    };
    for (const DecisionCase& c : cases) {
        const Relation result = evaluate(c.written, input);
        EXPECT_FALSE(outcome.stopStatus) << c.written;
        // The whole output is compared, so a message reported twice would fail here.
        EXPECT_EQ(outcome.output, c.output) << c.written;
        EXPECT_EQ(result.getTableName(), c.name) << c.written;
        EXPECT_EQ(result.getAttributeNames(), (Names{"id", "a", "b", "c"})) << c.written;
        EXPECT_EQ(columnOf(result, "id"), c.ids) << c.written;
    }
}

// Over many rows (several of the blocks the evaluator works in) a chain gives
// the rows in the order of a row-by-row evaluation: the rows of the leading
// "&&" comparisons in order, and after an "||" the rows of each alternative.
TEST_F(Conditions, ManyRowsGiveTheRowsOfARowByRowEvaluation) {
    // The seed is constant so that a failure can be repeated. The expected rows are computed from
    // the same generated data and do not depend on particular random values.
    std::mt19937 random(3);
    // The bounds are inclusive and match the 13 entries of numberCells. They must change with that
    // list, since a shorter one would be read past its end.
    const auto pick = [&]() { return numberCells[std::uniform_int_distribution<std::size_t>(0, 12)(random)]; };
    Rows rows(10000);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = {"r" + std::to_string(i), pick(), pick(), i % 3 == 0 ? "x" : "y"};
    const Relation input = makeRelation("M", {varchar("id"), integer("a"), integer("b"), varchar("c")}, rows);
    // Gives no value for a cell without a 32-bit number, so the predicates below test the result
    // before using it; such a cell fails the comparison.
    const auto number = [](const std::string& cell) { return readInt32(cell); };
    const auto atLeastNine = [&](const Tuple& row) { return number(row[1]) && *number(row[1]) >= 9; };
    const auto bBelowA = [&](const Tuple& row) {
        return number(row[1]) && number(row[2]) && *number(row[2]) < *number(row[1]);
    };
    const auto isX = [](const Tuple& row) { return row[3] == "x"; };
    const auto idsWhere = [&](auto keep) {
        Names ids;
        for (const Tuple& row : rows)
            if (keep(row)) ids.push_back(row[0]);
        return ids;
    };

    Relation result = evaluate("a >= \"9\" && b < a && c == \"x\"", input);
    EXPECT_EQ(result.getTableName(), "M");
    EXPECT_EQ(columnOf(result, "id"),
              idsWhere([&](const Tuple& row) { return atLeastNine(row) && bBelowA(row) && isX(row); }));

    result = evaluate("a >= \"9\" && b < a || c == \"x\"", input);
    EXPECT_EQ(result.getTableName(), "TEMP");
    Names expected = idsWhere([&](const Tuple& row) { return atLeastNine(row) && bBelowA(row); });
    // The condition groups as a >= "9" && (b < a || c == "x"), so rows of the alternative must
    // pass the first comparison too. Rows already taken by b < a are left out here because the
    // union adds no row twice; the distinct ids keep any two rows from being equal.
    for (const std::string& id :
         idsWhere([&](const Tuple& row) { return atLeastNine(row) && !bBelowA(row) && isX(row); }))
        expected.push_back(id);
    EXPECT_EQ(columnOf(result, "id"), expected);
    EXPECT_EQ(outcome.output, "");
}

// With 100000 comparisons in a chain, an evaluator that called itself once per connective would
// need a call stack that deep.
TEST_F(Conditions, LongChainsAreEvaluated) {
    const Relation input = grid();
    TokenList conjunction;
    TokenList disjunction;
    for (int i = 0; i < 100000; ++i) {
        for (const char* token : {"id", "!=", "\"r1\"", "&&"})
            conjunction.push_back(token);
        for (const char* token : {"a", "==", "\"1\"", "||"})
            disjunction.push_back(token);
    }
    // Turns the last connective into "||", so the chain ends in id != "r1" || b == "0". That
    // alternative would accept r1, but the earlier comparisons have already excluded it, which
    // leaves r0, r2, r3 and r4.
    conjunction.back() = "||";
    for (const char* token : {"b", "==", "\"0\""})
        conjunction.push_back(token);
    // Drops the trailing "||", which would otherwise report an unexpected end of statement.
    disjunction.pop_back();

    Relation result;
    result = evaluate(conjunction, input);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(result.getTableName(), "TEMP");
    EXPECT_EQ(columnOf(result, "id"), (Names{"r0", "r2", "r3", "r4"}));

    result = evaluate(disjunction, input);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(result.getTableName(), "TEMP");
    // Each further alternative finds the same three rows again, so none may be added and the order
    // stays that of the first.
    EXPECT_EQ(columnOf(result, "id"), (Names{"r0", "r2", "r4"}));
}

}  // namespace
