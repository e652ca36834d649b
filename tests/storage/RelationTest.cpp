/*
 * Checks a whole table made of named columns: adding and removing rows, merging another table,
 * looking up and renaming columns, printing and copying. Refused operations report by printing, so
 * tests run the call inside outputOf, compare the message, and then read the cells back to see
 * that nothing changed. Contents are compared by row through rowsOf, or through columnsOf where
 * columns may differ in length. Each test builds its own relations.
 */
#include <gtest/gtest.h>

#include "UnitSupport.h"
#include "storage/Relation.h"

namespace {

using unit::columnsOf;
using unit::integer;
using unit::makeRelation;
using unit::Names;
using unit::outputOf;
using unit::Rows;
using unit::rowsOf;
using unit::varchar;

// Messages are compared as whole output, so punctuation and line ends count: only the bounds
// message ends with a newline.
constexpr const char* sizesMessage = "Failure to insert: the sizes do not match.";
constexpr const char* attributesMessage = "Failure to insert: the attributes do not match.";
constexpr const char* boundsMessage = "Failure to delete: the requested index is out of bounds.\n";
constexpr const char* missingAttributeMessage = "Failure to return: the requested attribute does not exist.";

Relation idName(const Rows& rows) { return makeRelation("R", {integer("id"), varchar("name")}, rows); }

TEST(Relation, NameOnlyRelationHasNoAttributesAndTakesNoRows) {
    Relation relation("Empty Name, spaces too");
    EXPECT_EQ(relation.getTableName(), "Empty Name, spaces too");
    EXPECT_EQ(relation.getSize(), 0);
    EXPECT_TRUE(relation.getAttributeNames().empty());
    // The relation has no columns, so its width is 0 and a tuple of one value is already too wide.
    EXPECT_EQ(outputOf([&] { relation.insertTuple({"1"}); }), sizesMessage);
    EXPECT_EQ(relation.getSize(), 0);
    EXPECT_TRUE(rowsOf(relation).empty());
}

TEST(Relation, ConstructionAndInsertAttributesCopyTheColumns) {
    std::vector<Attribute> columns = {integer("a"), varchar("b")};
    columns[0].addCell("1");
    columns[1].addCell("x");
    Relation relation("R", columns);
    // Changing the source vector after construction must not reach the relation, which still reads
    // "1" in its first row below.
    columns[0].setValue("changed", 0);
    // getSize counts attributes, not rows: there are two columns here but a single row.
    EXPECT_EQ(relation.getSize(), 2);
    EXPECT_EQ(rowsOf(relation), (Rows{{"1", "x"}}));

    std::vector<Attribute> more = {varchar("c"), varchar("d")};
    more[0].addCell("p");
    more[1].addCell("q");
    // New columns go behind the existing ones and bring their cells along. Each holds one cell,
    // matching the single row already there, so the row simply grows from two values to four.
    relation.insertAttributes(more);
    more[0].setName("changed");
    EXPECT_EQ(relation.getSize(), 4);
    EXPECT_EQ(relation.getAttributeNames(), (Names{"a", "b", "c", "d"}));
    EXPECT_EQ(rowsOf(relation), (Rows{{"1", "x", "p", "q"}}));
}

TEST(Relation, InsertTupleChecksOnlyTheWidth) {
    struct Case {
        Tuple tuple;
        bool accepted;
    };
    // Values are not checked against the column's type or length: text goes into the integer
    // column, and a long text is stored uncut. Only a tuple of exactly two values fits, so the
    // empty one is refused too.
    const Case cases[] = {
        {{"1", "x"}, true}, {{"not a number", "longer than twenty characters by far"}, true},
        {{"1"}, false},     {{"1", "x", "extra"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        Relation relation = idName({{"0", "first"}});
        const std::string printed = outputOf([&] { relation.insertTuple(c.tuple); });
        if (c.accepted) {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(rowsOf(relation), (Rows{{"0", "first"}, c.tuple}));
        } else {
            EXPECT_EQ(printed, sizesMessage) << c.tuple.size() << " values";
            EXPECT_EQ(rowsOf(relation), (Rows{{"0", "first"}}));
        }
    }
}

TEST(Relation, GetTupleAndIndexingReadInAttributeOrder) {
    const Relation relation =
        makeRelation("R", {varchar("a"), varchar("b"), varchar("c")}, {{"1", "2", "3"}, {"4", "5", "6"}});
    EXPECT_EQ(relation.getTuple(1), (Tuple{"4", "5", "6"}));
    // Storing the result of indexing in an Attribute makes a separate column, so the setValue
    // below leaves row 0 of the relation as it was.
    Attribute second = relation[1];
    EXPECT_EQ(second.getName(), "b");
    second.setValue("changed", 0);
    EXPECT_EQ(relation.getTuple(0), (Tuple{"1", "2", "3"}));
}

TEST(Relation, IndexesOutOfRangeReadNothing) {
    const Relation relation = idName({{"1", "x"}});
    EXPECT_EQ(relation[-1].getName(), "");
    EXPECT_EQ(relation[2].getSize(), 0);
    // The loop accepts either an empty tuple or one made of empty strings; what matters is that no
    // real value comes back for a missing row.
    for (int row : {-1, 1, 100})
        for (const std::string& value : relation.getTuple(row))
            EXPECT_EQ(value, "") << "row " << row;
}

TEST(Relation, RemoveTupleRemovesTheWholeRowAndChecksBounds) {
    Relation relation = idName({{"1", "x"}, {"2", "y"}, {"3", "z"}, {"4", "w"}, {"5", "v"}});
    relation.removeTuple(4);
    EXPECT_EQ(rowsOf(relation), (Rows{{"1", "x"}, {"2", "y"}, {"3", "z"}, {"4", "w"}}));
    relation.removeTuple(0);
    EXPECT_EQ(relation.getTuple(0), (Tuple{"2", "y"}));
    EXPECT_EQ(rowsOf(relation), (Rows{{"2", "y"}, {"3", "z"}, {"4", "w"}}));
    // Three rows remain after the two removals, so 3 is the first index past the end. The cells
    // are compared again to show that a refused removal touches no column.
    for (int row : {3, -1}) {
        EXPECT_EQ(outputOf([&] { relation.removeTuple(row); }), boundsMessage) << "row " << row;
        EXPECT_EQ(rowsOf(relation), (Rows{{"2", "y"}, {"3", "z"}, {"4", "w"}}));
    }
    Relation noAttributes("E");
    EXPECT_EQ(outputOf([&] { noAttributes.removeTuple(0); }), boundsMessage);
}

TEST(Relation, RemoveFromTupleRemovesOneCellOfOneColumn) {
    Relation relation = idName({{"1", "x"}, {"2", "y"}, {"3", "z"}});
    // The arguments are the column and then the row: this takes "x" out of the name column only.
    // That leaves three ids beside two names, so the result is compared by column rather than by
    // row.
    relation.removeFromTuple(1, 0);
    EXPECT_EQ(columnsOf(relation), (std::vector<Names>{{"1", "2", "3"}, {"y", "z"}}));
    for (int attribute : {2, -1}) {
        EXPECT_EQ(outputOf([&] { relation.removeFromTuple(attribute, 0); }), boundsMessage);
        EXPECT_EQ(columnsOf(relation), (std::vector<Names>{{"1", "2", "3"}, {"y", "z"}}));
    }
    relation.removeFromTuple(1, 5);  // a row the column lacks: nothing to remove
    EXPECT_EQ(columnsOf(relation), (std::vector<Names>{{"1", "2", "3"}, {"y", "z"}}));
}

TEST(Relation, InsertFromRelationNeedsTheSameNamesInOrder) {
    const Relation target = makeRelation("T", {integer("a"), varchar("b")}, {{"1", "x"}});
    struct Case {
        const char* label;
        Relation other;
        const char* message;
    };
    // The first two cases differ in width and get the sizes message. The last two have the right
    // width, so they reach the name comparison, which depends on both order and letter case.
    const Case cases[] = {
        {"fewer attributes", makeRelation("O", {integer("a")}, {{"2"}}), sizesMessage},
        {"more attributes", makeRelation("O", {integer("a"), varchar("b"), varchar("c")}, {{"2", "y", "z"}}),
         sizesMessage},
        {"names swapped", makeRelation("O", {varchar("b"), integer("a")}, {{"y", "2"}}), attributesMessage},
        {"names in other letters", makeRelation("O", {integer("A"), varchar("b")}, {{"2", "y"}}), attributesMessage},
    };
    for (const Case& c : cases) {
        // Each case works on a fresh copy, so an insertion wrongly accepted in one could not
        // affect the next.
        Relation relation = target;
        EXPECT_EQ(outputOf([&] { relation.insertFromRelation(c.other); }), c.message) << c.label;
        EXPECT_EQ(rowsOf(relation), (Rows{{"1", "x"}})) << c.label;
    }

    Relation relation = target;
    // Types and lengths differ here but the names match in order, which is enough. Duplicate rows
    // are kept, as the second {"1", "x"} shows, and the target keeps its own types.
    const Relation otherTypes = makeRelation("O", {varchar("a", 3), integer("b")}, {{"2", "y"}, {"1", "x"}});
    EXPECT_EQ(outputOf([&] { relation.insertFromRelation(otherTypes); }), "");
    EXPECT_EQ(rowsOf(relation), (Rows{{"1", "x"}, {"2", "y"}, {"1", "x"}}));
    EXPECT_EQ(relation.getTableName(), "T");
    EXPECT_EQ(relation[0].getType(), "INTEGER");

    // Inserting a relation into itself must add only the rows present at the start, turning three
    // into six. A loop bounded by the growing row count would never finish.
    relation.insertFromRelation(relation);
    EXPECT_EQ(rowsOf(relation), (Rows{{"1", "x"}, {"2", "y"}, {"1", "x"}, {"1", "x"}, {"2", "y"}, {"1", "x"}}));
}

TEST(Relation, GetAttributeByNameHandsOutTheFirstStoredAttribute) {
    Relation relation =
        makeRelation("R", {integer("id"), varchar("Id"), varchar("id", 5)}, {{"1", "x", "a"}, {"2", "y", "b"}});
    EXPECT_TRUE(relation.isAttribute("id"));
    EXPECT_TRUE(relation.isAttribute("Id"));
    EXPECT_FALSE(relation.isAttribute("ID"));
    EXPECT_FALSE(relation.isAttribute("id "));

    // Two columns are called "id", and the first one wins. The pointer leads to the stored column
    // rather than a copy, so the rename and the new value below show up when read through the
    // relation.
    Attribute* found = relation.getAttributeByName("id");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getType(), "INTEGER");
    found->setName("key");
    found->setValue("10", 0);
    EXPECT_EQ(relation.getAttributeNames(), (Names{"key", "Id", "id"}));
    EXPECT_EQ(relation.getTuple(0), (Tuple{"10", "x", "a"}));

    Attribute* missing = nullptr;
    // An unknown name both prints the message and yields null, so callers have to check the
    // pointer before using it.
    EXPECT_EQ(outputOf([&] { missing = relation.getAttributeByName("absent"); }), missingAttributeMessage);
    EXPECT_EQ(missing, nullptr);
}

TEST(Relation, RenameAttributeChangesOnlyTheFirstOfThatName) {
    Relation relation = makeRelation("R", {integer("id"), varchar("id")}, {{"1", "x"}});
    // With two columns named "id", only the first becomes "x"; the second keeps its name and would
    // be found by the next lookup of "id".
    EXPECT_EQ(outputOf([&] { relation.renameAttribute("id", "x"); }), "");
    EXPECT_EQ(relation.getAttributeNames(), (Names{"x", "id"}));
    EXPECT_EQ(outputOf([&] { relation.renameAttribute("absent", "y"); }), missingAttributeMessage);
    EXPECT_EQ(relation.getAttributeNames(), (Names{"x", "id"}));
    EXPECT_EQ(rowsOf(relation), (Rows{{"1", "x"}}));
}

TEST(Relation, DisplayLayout) {
    // The first column is a key, yet the expected text has no mark for it. Each column prints its
    // own full layout, in order, between the relation's longer rules.
    const Relation relation =
        makeRelation("R", {Attribute("a", "INTEGER", true), varchar("b")}, {{"1", "x"}, {"2", "y"}});
    EXPECT_EQ(outputOf([&] { relation.display(); }),
              "--------------------------\n"
              "R\n"
              "-------------\na\nINTEGER\n\n1\n2\n-------------\n"
              "-------------\nb\nVARCHAR(20)\n\nx\ny\n-------------\n"
              "--------------------------\n");
    // Without columns, only the relation's name is left between the rules.
    EXPECT_EQ(outputOf([] { Relation("R Projection").display(); }),
              "--------------------------\nR Projection\n--------------------------\n");
}

TEST(Relation, CopiesOwnTheirAttributesAndCells) {
    const Relation original = idName({{"1", "x"}});
    Relation copy = original;
    copy.insertTuple({"2", "y"});
    copy.renameAttribute("id", "other");
    copy.setTableName("C");
    Relation assigned;
    // Assignment is tried separately from copy construction, into a relation that already exists.
    // Removing the row there and adding one in the copy must both leave the original with its
    // single row.
    assigned = original;
    assigned.removeTuple(0);
    EXPECT_EQ(original.getTableName(), "R");
    EXPECT_EQ(original.getAttributeNames(), (Names{"id", "name"}));
    EXPECT_EQ(rowsOf(original), (Rows{{"1", "x"}}));
    EXPECT_EQ(rowsOf(copy), (Rows{{"1", "x"}, {"2", "y"}}));
    EXPECT_TRUE(rowsOf(assigned).empty());
}

}  // namespace
