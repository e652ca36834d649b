/*
 * Drives the engine's selection, projection, rename, union, difference and product on small
 * relations and checks rows, schema, table name and printed text. Most calls run inside outputOf,
 * which yields what was printed, while the result goes to a variable declared outside the lambda;
 * an empty string there means the operator stayed silent. The table name shows which path was
 * taken: "TEMP" for a computed result, the operand's own name after a refused union or difference.
 * Inputs are read again after some calls, since only rename may change its operand.
 */
#include <gtest/gtest.h>

#include "UnitSupport.h"
#include "engine/Condition.h"
#include "engine/DBEngine.h"
#include "engine/Operators.h"
#include "parser/NamedInterface.h"

namespace {

using unit::columnsOf;
using unit::integer;
using unit::makeRelation;
using unit::Names;
using unit::outputOf;
using unit::Rows;
using unit::rowsOf;
using unit::varchar;

// Compared as a whole with the captured output, so punctuation and line ends count: this one has
// no newline at its end, unlike the two below.
constexpr const char* missingAttributeMessage = "Failure to return: the requested attribute does not exist.";
constexpr const char* unionMessage =
    "Failure to union: the relations are not union-compatible.\nreturning the first relation.\n";
constexpr const char* diffMessage =
    "Failure to diff: the relations are not union-compatible.\nreturning the first relation.\n";

// The schema of every attribute: name, type, key flag and length.
struct Schema {
    std::string name;
    std::string type;
    bool key;
    int length;
    // Compares all four members, which lets whole vectors of Schema be compared in one
    // expectation.
    bool operator==(const Schema&) const = default;
};

// Cell values are left out, so an empty result can be compared with a filled input.
std::vector<Schema> schemaOf(const Relation& relation) {
    std::vector<Schema> schema;
    for (const Attribute& attribute : relation.getAttributes())
        schema.push_back({attribute.getName(), attribute.getType(), attribute.isKey(), attribute.getLength()});
    return schema;
}

// GoogleTest finds this through the namespace of Schema and uses it in failure messages. A key
// attribute id prints as id:INTEGER(0)1, the last digit being the key flag.
void PrintTo(const Schema& s, std::ostream* os) { *os << s.name << ":" << s.type << "(" << s.length << ")" << s.key; }

// GoogleTest builds a new fixture object for each test, so no engine state passes from one test to
// the next.
class Operators : public ::testing::Test {
protected:
    DBEngine engine;

    // Attributes id (INTEGER, key) and name (VARCHAR(12)).
    static Relation people(std::string name, const Rows& rows) {
        return makeRelation(std::move(name), {Attribute("id", "INTEGER", true, 0), varchar("name", 12)}, rows);
    }
};

// ---- selection and equality

TEST_F(Operators, SelectionKeepsMatchingRowsInOrderUnderTemp) {
    // The last two rows are equal, to show that selection does not remove duplicates.
    const Relation input = people("R", {{"1", "a"}, {"2", "b"}, {"1", "c"}, {"1", "c"}});
    Relation result;
    EXPECT_EQ(outputOf([&] { result = engine.selection("id", "1", input); }), "");
    EXPECT_EQ(result.getTableName(), "TEMP");
    EXPECT_EQ(schemaOf(result), schemaOf(input));
    EXPECT_EQ(rowsOf(result), (Rows{{"1", "a"}, {"1", "c"}, {"1", "c"}}));
    // The operand must still hold all its rows, the unmatched one included.
    EXPECT_EQ(rowsOf(input), (Rows{{"1", "a"}, {"2", "b"}, {"1", "c"}, {"1", "c"}}));
    EXPECT_EQ(rowsOf(equality("name", "b", input)), (Rows{{"2", "b"}}));
}

TEST_F(Operators, SelectionComparesExactText) {
    const Relation input = people("R", {{"07", "Ann"}, {"7", "ann"}, {"7 ", "ANN"}});
    struct Case {
        const char* attribute;
        const char* value;
        Rows rows;
    };
    // The id values "07", "7" and "7 " are three different texts, so the INTEGER type brings no
    // numeric comparison and no trimming. The empty value matches nothing here because no cell is
    // empty.
    const Case cases[] = {
        {"id", "7", {{"7", "ann"}}},
        {"id", "07", {{"07", "Ann"}}},
        {"name", "Ann", {{"07", "Ann"}}},
        {"name", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsOf(engine.selection(c.attribute, c.value, input)), c.rows) << c.attribute << " " << c.value;
}

TEST_F(Operators, SelectionWithoutMatchOrAttributeGivesAnEmptyTemp) {
    const Relation input = people("R", {{"1", "a"}, {"2", "b"}});
    const Relation none = engine.selection("id", "3", input);
    EXPECT_EQ(none.getTableName(), "TEMP");
    EXPECT_EQ(schemaOf(none), schemaOf(input));
    // Columns are compared instead of rows, because a relation with no attributes would also have
    // no rows. This shows that both attributes are present, each with no cells.
    EXPECT_EQ(columnsOf(none), (std::vector<Names>{{}, {}}));

    Relation missing;
    // A missing attribute differs from a missing value only by the message; the relation returned
    // has the same empty form.
    EXPECT_EQ(outputOf([&] { missing = engine.selection("absent", "1", input); }), missingAttributeMessage);
    EXPECT_EQ(missing.getTableName(), "TEMP");
    EXPECT_EQ(schemaOf(missing), schemaOf(input));
    EXPECT_EQ(columnsOf(missing), (std::vector<Names>{{}, {}}));
}

TEST_F(Operators, SelectionReadsAMissingCellOfARaggedRelationAsEmpty) {
    Relation ragged = people("R", {{"1", "a"}, {"2", "b"}, {"1", "c"}});
    // Takes the name cell of the third row away, so that column is one cell shorter than id. The
    // row still matches on id, and its name is filled with "" to keep the result's columns equal
    // in length.
    ragged.removeFromTuple(1, 2);
    EXPECT_EQ(columnsOf(engine.selection("id", "1", ragged)), (std::vector<Names>{{"1", "1"}, {"a", ""}}));
}

// ---- projection

TEST_F(Operators, ProjectionTakesTheNamedColumnsInRequestOrder) {
    const Relation input =
        makeRelation("R", {integer("a"), varchar("b", 5), varchar("c", 9)}, {{"1", "x", "p"}, {"1", "y", "q"}});
    struct Case {
        Names requested;
        Names names;
        Rows rows;
    };
    // A name that is not found is skipped silently, a name asked for twice gives its column twice,
    // and "A" or "b " find nothing because names are compared exactly. Equal rows stay, as the two
    // {"1"} rows show. When no attribute is left, no rows are left either.
    const Case cases[] = {
        {{"c", "a"}, {"c", "a"}, {{"p", "1"}, {"q", "1"}}},
        {{"a", "x"}, {"a"}, {{"1"}, {"1"}}},
        {{"a", "a"}, {"a", "a"}, {{"1", "1"}, {"1", "1"}}},
        {{"A", "b "}, {}, {}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        Relation result;
        EXPECT_EQ(outputOf([&] { result = engine.projection(c.requested, input); }), "");
        EXPECT_EQ(result.getTableName(), "R Projection");
        EXPECT_EQ(result.getAttributeNames(), c.names);
        EXPECT_EQ(rowsOf(result), c.rows);
    }
    // The attributes keep their own lengths when their order changes: 9 travels with c and 5 with
    // b.
    const Relation cb = engine.projection({"c", "b"}, input);
    EXPECT_EQ(schemaOf(cb), (std::vector<Schema>{{"c", "VARCHAR", false, 9}, {"b", "VARCHAR", false, 5}}));
    EXPECT_EQ(rowsOf(input), (Rows{{"1", "x", "p"}, {"1", "y", "q"}}));
}

TEST_F(Operators, ProjectionTakesEveryAttributeOfARequestedName) {
    const Relation input = makeRelation("TEMP", {integer("id"), varchar("v"), integer("id")}, {{"1", "x", "2"}});
    const Relation once = engine.projection({"id"}, input);
    EXPECT_EQ(once.getTableName(), "TEMP Projection");
    EXPECT_EQ(rowsOf(once), (Rows{{"1", "2"}}));
    // Each request for id brings both id columns, so three requested names give five columns.
    EXPECT_EQ(rowsOf(engine.projection({"id", "v", "id"}, input)), (Rows{{"1", "2", "x", "1", "2"}}));
}

// ---- rename

TEST_F(Operators, RenameRenamesByPositionInPlaceAndReturnsACopy) {
    // The same names are expected of the returned relation and of the operand itself.
    struct Case {
        Names before;
        Names requested;
        Names after;
    };
    // Each step looks for the old name in the relation as already changed. For {"b", "c"} the
    // first step turns a, b into b, b, and the second finds the b at the front and makes it c,
    // giving c, b.
    const Case cases[] = {
        {{"a", "b"}, {"c", "d"}, {"c", "d"}},
        {{"a", "b"}, {"b", "a"}, {"a", "b"}},  // the second step finds the first b
        {{"a", "b"}, {"b", "c"}, {"c", "b"}},
        {{"a", "b"}, {"z", "z"}, {"z", "z"}},
        {{"id", "id"}, {"x", "y"}, {"x", "y"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Attribute> columns;
        for (const std::string& name : c.before)
            columns.push_back(varchar(name, 4));
        // A relation without attributes has no place for cells, so the case with no names gets no
        // rows.
        Relation relation = makeRelation("R", columns, c.before.empty() ? Rows{} : Rows{{"1", "2"}, {"3", "4"}});
        Relation result;
        EXPECT_EQ(outputOf([&] { result = engine.rename(c.requested, relation); }), "");
        EXPECT_EQ(result.getAttributeNames(), c.after);
        EXPECT_EQ(relation.getAttributeNames(), c.after);
        EXPECT_EQ(result.getTableName(), "R");
        EXPECT_EQ(rowsOf(result), rowsOf(relation));
        // The remaining checks insert and compare rows of two cells, which need two attributes.
        if (c.before.empty()) continue;
        EXPECT_EQ(rowsOf(result), (Rows{{"1", "2"}, {"3", "4"}}));
        // A row added to the result must not appear in the operand: the returned relation has
        // cells of its own.
        result.insertTuple({"5", "6"});
        EXPECT_EQ(unit::rowCountOf(relation), 2);
    }
}

TEST_F(Operators, RenameWithAWrongCountFailsBeforeChangingAnything) {
    // Too few, too many and no names at all. The relation is built anew for each, so a change made
    // by one could not hide in the next.
    for (const Names& requested : {Names{"c"}, Names{"c", "d", "e"}, Names{}}) {
        Relation relation = makeRelation("R", {integer("a"), varchar("b")}, {{"1", "x"}});
        // Calls the function that returns a status, so the reason for the refusal can be checked
        // and not only its effect.
        EXPECT_EQ(renameAttributes(requested, relation), Status::renameCountDiffers) << requested.size() << " names";
        EXPECT_EQ(relation.getAttributeNames(), (Names{"a", "b"}));
        EXPECT_EQ(rowsOf(relation), (Rows{{"1", "x"}}));
    }
}

// ---- union and difference

struct SetCase {
    const char* label;
    Rows first;
    Rows second;
    // All rows of the first operand with their repeats, then the rows of the second that are not
    // there yet, each once.
    Rows unionRows;
    // The rows of the first operand that have no equal in the second; one equal row removes every
    // copy.
    Rows diffRows;
};

TEST_F(Operators, UnionAndDifferenceKeepTheFirstOperandsRowsAndOrder) {
    // Swapping the operands shows that neither operation treats them alike: the repeated {"3",
    // "c"} is kept twice when it comes first and added once when it comes second. {"ab", "c"} and
    // {"a", "bc"} both join to "abc", so a comparison of joined text would wrongly drop one of
    // them from the union.
    const SetCase cases[] = {
        {"overlap",
         {{"1", "a"}, {"2", "b"}},
         {{"2", "b"}, {"3", "c"}, {"3", "c"}},
         {{"1", "a"}, {"2", "b"}, {"3", "c"}},
         {{"1", "a"}}},
        {"overlap, operands swapped",
         {{"2", "b"}, {"3", "c"}, {"3", "c"}},
         {{"1", "a"}, {"2", "b"}},
         {{"2", "b"}, {"3", "c"}, {"3", "c"}, {"1", "a"}},
         {{"3", "c"}, {"3", "c"}}},
        {"duplicates in the first, empty second",
         {{"1", "a"}, {"1", "a"}},
         {},
         {{"1", "a"}, {"1", "a"}},
         {{"1", "a"}, {"1", "a"}}},
        {"every copy of a matching row goes",
         {{"1", "a"}, {"1", "a"}, {"2", "b"}},
         {{"1", "a"}},
         {{"1", "a"}, {"1", "a"}, {"2", "b"}},
         {{"2", "b"}}},
        {"empty first", {}, {{"2", "b"}, {"1", "a"}, {"2", "b"}}, {{"2", "b"}, {"1", "a"}}, {}},
        {"whole rows are compared, not their joined text",
         {{"ab", "c"}, {"", "x"}},
         {{"a", "bc"}, {"x", ""}, {"", "x"}},
         {{"ab", "c"}, {"", "x"}, {"a", "bc"}, {"x", ""}},
         {{"ab", "c"}}},
        {"rows differing in the last cell", {{"1", "a"}}, {{"1", "b"}}, {{"1", "a"}, {"1", "b"}}, {{"1", "a"}}},
    };
    for (const SetCase& c : cases) {
        const Relation first = people("A", c.first);
        const Relation second = people("B", c.second);
        Relation sum;
        Relation difference;
        EXPECT_EQ(outputOf([&] {
                      sum = engine.setUnion(first, second);
                      difference = engine.setDiff(first, second);
                  }),
                  "")
            << c.label;
        EXPECT_EQ(sum.getTableName(), "TEMP");
        EXPECT_EQ(difference.getTableName(), "TEMP");
        EXPECT_EQ(rowsOf(sum), c.unionRows) << c.label;
        EXPECT_EQ(rowsOf(difference), c.diffRows) << c.label;
        EXPECT_EQ(rowsOf(first), c.first) << c.label;
    }
}

TEST_F(Operators, UnionAndDifferenceOfARelationWithItself) {
    const Relation a = people("A", {{"1", "a"}, {"1", "a"}, {"2", "b"}});
    // Both operands are the same object. Every row of the second is already present, so the union
    // adds nothing and the repeat stays; the difference loses every row.
    EXPECT_EQ(rowsOf(engine.setUnion(a, a)), (Rows{{"1", "a"}, {"1", "a"}, {"2", "b"}}));
    EXPECT_TRUE(rowsOf(engine.setDiff(a, a)).empty());
}

TEST_F(Operators, UnionCompatibilityIgnoresTypesAndTheResultHasTheFirstOnes) {
    const Relation first = people("A", {{"1", "a"}});
    // Same names in the same order as the first, but with the types exchanged and another length.
    const Relation second = makeRelation("B", {varchar("id", 3), integer("name")}, {{"2", "b"}});
    const std::vector<Schema> firstSchema = schemaOf(first);
    const Relation sum = engine.setUnion(first, second);
    // The operands are reversed here, so the result must carry the types of B, which shows that
    // the schema follows the operand's place in the call.
    const Relation difference = engine.setDiff(second, first);
    EXPECT_EQ(schemaOf(sum), firstSchema);
    EXPECT_EQ(rowsOf(sum), (Rows{{"1", "a"}, {"2", "b"}}));
    EXPECT_EQ(schemaOf(difference), schemaOf(second));
    EXPECT_EQ(rowsOf(difference), (Rows{{"2", "b"}}));
}

TEST_F(Operators, IncompatibleOperandsGiveTheFirstRelationUnderItsOwnName) {
    const Relation first = people("A", {{"1", "a"}, {"1", "a"}});
    // Four ways to be incompatible: other order, a missing attribute, a name differing in case,
    // and one attribute too many. Names are compared one by one, and their number must agree.
    const Relation seconds[] = {
        makeRelation("B", {varchar("name"), integer("id")}, {{"a", "1"}}),
        makeRelation("B", {integer("id")}, {{"1"}}),
        makeRelation("B", {integer("id"), varchar("Name")}, {{"1", "a"}}),
        makeRelation("B", {integer("id"), varchar("name"), varchar("more")}, {{"1", "a", "x"}}),
    };
    for (const Relation& second : seconds) {
        Relation result;
        EXPECT_EQ(outputOf([&] { result = engine.setUnion(first, second); }), unionMessage);
        EXPECT_EQ(result.getTableName(), "A");
        EXPECT_EQ(schemaOf(result), schemaOf(first));
        EXPECT_EQ(rowsOf(result), (Rows{{"1", "a"}, {"1", "a"}}));
        // Overwrites the union's result, so the checks below are about the difference.
        EXPECT_EQ(outputOf([&] { result = engine.setDiff(first, second); }), diffMessage);
        EXPECT_EQ(result.getTableName(), "A");
        EXPECT_EQ(rowsOf(result), (Rows{{"1", "a"}, {"1", "a"}}));
    }
}

// Two empty lists of names are equal, so the operation goes ahead silently and names its result
// "TEMP" instead of returning "A".
TEST_F(Operators, RelationsWithoutAttributesAreUnionCompatible) {
    const Relation first("A");
    const Relation second("B");
    Relation sum;
    Relation difference;
    EXPECT_EQ(outputOf([&] {
                  sum = engine.setUnion(first, second);
                  difference = engine.setDiff(first, second);
              }),
              "");
    for (const Relation* result : {&sum, &difference}) {
        EXPECT_EQ(result->getTableName(), "TEMP");
        EXPECT_EQ(result->getSize(), 0);
    }
}

// ---- Cartesian product

TEST_F(Operators, ProductPairsRowsWithTheFirstOperandOutermost) {
    const Relation a = people("A", {{"1", "a"}, {"2", "b"}});
    struct Case {
        Relation second;
        Names names;
        Rows rows;
    };
    // Row counts multiply, 2 by 3 giving 6 in the first case, and repeats in the second operand
    // are kept. A relation without attributes has no rows, so the last product is empty too,
    // although it keeps the first operand's names.
    const Case cases[] = {
        {makeRelation("B", {varchar("x")}, {{"p"}, {"q"}, {"r"}}),
         {"id", "name", "x"},
         {{"1", "a", "p"}, {"1", "a", "q"}, {"1", "a", "r"}, {"2", "b", "p"}, {"2", "b", "q"}, {"2", "b", "r"}}},
        {makeRelation("B", {varchar("x"), varchar("y"), varchar("z")}, {{"p", "q", "r"}}),
         {"id", "name", "x", "y", "z"},
         {{"1", "a", "p", "q", "r"}, {"2", "b", "p", "q", "r"}}},
        {makeRelation("B", {varchar("x")}, {{"p"}, {"p"}}),
         {"id", "name", "x"},
         {{"1", "a", "p"}, {"1", "a", "p"}, {"2", "b", "p"}, {"2", "b", "p"}}},
        {makeRelation("B", {varchar("x"), varchar("y")}), {"id", "name", "x", "y"}, {}},
        {Relation("B"), {"id", "name"}, {}},
    };
    for (const Case& c : cases) {
        Relation product;
        EXPECT_EQ(outputOf([&] { product = engine.crossProduct(a, c.second); }), "");
        EXPECT_EQ(product.getTableName(), "TEMP");
        EXPECT_EQ(product.getAttributeNames(), c.names);
        EXPECT_EQ(rowsOf(product), c.rows);
        // Looks at each column's own cell count, so a column filled too short or too long is
        // reported by its name.
        for (const Attribute& attribute : product.getAttributes())
            EXPECT_EQ(attribute.getSize(), static_cast<int>(c.rows.size())) << attribute.getName();
    }
    const Relation emptyFirst = engine.crossProduct(people("A", {}), a);
    EXPECT_EQ(emptyFirst.getAttributeNames(), (Names{"id", "name", "id", "name"}));
    // Four columns with no cells: both operands' attributes are there although no pair of rows
    // exists.
    EXPECT_EQ(columnsOf(emptyFirst), (std::vector<Names>{{}, {}, {}, {}}));
}

TEST_F(Operators, ProductWithItselfRepeatsNamesAndKeepsSchemas) {
    const Relation a = people("A", {{"1", "a"}, {"2", "b"}});
    Relation product = engine.crossProduct(a, a);
    EXPECT_EQ(schemaOf(product), (std::vector<Schema>{{"id", "INTEGER", true, 0},
                                                      {"name", "VARCHAR", false, 12},
                                                      {"id", "INTEGER", true, 0},
                                                      {"name", "VARCHAR", false, 12}}));
    EXPECT_EQ(rowsOf(product),
              (Rows{{"1", "a", "1", "a"}, {"1", "a", "2", "b"}, {"2", "b", "1", "a"}, {"2", "b", "2", "b"}}));
    // With two attributes called id, the lookup gives the first. Its values are 1, 1, 2, 2, while
    // the second id holds 1, 2, 1, 2.
    const Attribute* id = product.getAttributeByName("id");
    // Ends the test here on null, before the pointer is used below.
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->getValues(), (Names{"1", "1", "2", "2"}));
    // Selection also goes by the first id; going by the second would have let in {"1", "a", "2",
    // "b"}.
    EXPECT_EQ(rowsOf(engine.selection("id", "2", product)), (Rows{{"2", "b", "1", "a"}, {"2", "b", "2", "b"}}));
}

TEST_F(Operators, ProductDisplaysTheOperandsTypesAndLengths) {
    // One row times two gives two rows, so the cells of the first operand show up twice in their
    // columns.
    const Relation product =
        engine.crossProduct(people("A", {{"1", "a"}}), makeRelation("B", {varchar("x", 3)}, {{"p"}, {"q"}}));
    // The length appears in parentheses after VARCHAR but not after INTEGER, and the cells are
    // printed attribute by attribute, one to a line.
    EXPECT_EQ(outputOf([&] { product.display(); }),
              "--------------------------\n"
              "TEMP\n"
              "-------------\nid\nINTEGER\n\n1\n1\n-------------\n"
              "-------------\nname\nVARCHAR(12)\n\na\na\n-------------\n"
              "-------------\nx\nVARCHAR(3)\n\np\nq\n-------------\n"
              "--------------------------\n");
}

}  // namespace
