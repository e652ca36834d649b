/*
 * Exercises the engine's catalogue of relations and its log of command lines through DBEngine's
 * own calls: relations are created, found, filled and deleted by name, and stored lines are read
 * back. Each test builds its own engine, so no state passes from one to the next. What the engine
 * holds is copied into plain lists of names, rows or lines, so one comparison checks content and
 * order together. Calls that may print run inside outputOf, which lets a test demand silence as
 * strictly as a message.
 */
#include <gtest/gtest.h>

#include "UnitSupport.h"
#include "engine/DBEngine.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::Names;
using unit::outputOf;
using unit::Rows;
using unit::rowsOf;
using unit::varchar;

constexpr const char* notFoundMessage = "FAILURE TO FIND: could not locate a Relation with this name.";

Names catalogueNames(const DBEngine& engine) {
    Names names;
    for (const Relation& relation : engine.getRelations())
        names.push_back(relation.getTableName());
    return names;
}

// Reads by index through at(), so a line the log keeps as a reference to a row is compared as its
// full text.
Names logOf(const DBEngine& engine) {
    Names lines;
    for (std::size_t i = 0; i < engine.commandLog().size(); ++i)
        lines.emplace_back(engine.commandLog().at(i));
    return lines;
}

TEST(Catalogue, NewEngineIsEmpty) {
    const DBEngine engine;
    EXPECT_TRUE(engine.getRelations().empty());
    EXPECT_EQ(engine.commandLog().size(), 0u);
    EXPECT_FALSE(engine.isRelation(""));
}

TEST(Catalogue, CommandLogKeepsLinesExactlyAndInOrder) {
    DBEngine engine;
    const Names lines = {
        "CREATE TABLE R ( a INTEGER ) ;", "",        "   leading blanks", "\ttab and carriage return\r",
        "not a statement at all",         "R <- R ;"};
    for (const std::string& line : lines)
        engine.storeCommands(line);
    EXPECT_EQ(logOf(engine), lines);
    engine.createTable("R");
    engine.deleteRelation("R");
    EXPECT_EQ(logOf(engine), lines);
}

// An INSERT line whose values are its row's cells is kept once, as a
// reference to them, and comes back the same after the rows change or go.
TEST(Catalogue, InsertLinesReferToTheirRowsAndComeBackAfterChanges) {
    DBEngine engine;
    engine.createTable("R", {integer("id"), varchar("name")});
    // The cell 03 has to come back as 03: rebuilding the line from a number would give 3.
    const Names lines = {"INSERT INTO R VALUES FROM ( 1 , \"ann\" ) ;", "INSERT INTO R VALUES FROM ( 2 , \"bob\" ) ;",
                         "INSERT INTO R VALUES FROM ( 03 , \"cy\" ) ;", "INSERT INTO R VALUES FROM ( 4 , \"dee\" ) ;"};
    // The last row is not its line's: that line is kept as it is.
    const std::vector<Tuple> rows = {{"1", "ann"}, {"2", "bob"}, {"03", "cy"}, {"4", "DEE"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        engine.storeCommands(lines[i]);
        EXPECT_EQ(engine.insertRow("R", rows[i]), Status::ok);
    }
    // The first three rows match their lines cell for cell. The fourth holds DEE where its line
    // says dee, so it is not counted.
    EXPECT_EQ(engine.commandLog().referredLines(), 3u);
    // Row 0 held ann. Its line must still say ann after the cell becomes zed and after the whole
    // relation is gone, so the log cannot simply read the live cells.
    engine.findTable("R")->getAttributes()[1].setValue("zed", 0);
    engine.deleteRelation("R");
    EXPECT_EQ(logOf(engine), lines);
}

TEST(Catalogue, CreateTableAppendsInCreationOrderSilently) {
    DBEngine engine;
    Relation given = makeRelation("Q", {integer("id")}, {{"1"}, {"2"}});
    const std::string printed = outputOf([&] {
        engine.createTable("Bare");
        engine.createTable("With Attributes", {integer("id"), varchar("name", 8)});
        engine.createTable(given);
    });
    // The engine stored its own copy: a third row and a new name given to the original must not
    // reach the catalogue's Q.
    given.insertTuple({"3"});
    given.setTableName("changed");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(catalogueNames(engine), (Names{"Bare", "With Attributes", "Q"}));

    EXPECT_EQ(engine.getTableFromName("Bare").getSize(), 0);
    const Relation& withAttributes = engine.getTableFromName("With Attributes");
    EXPECT_EQ(withAttributes.getAttributeNames(), (Names{"id", "name"}));
    EXPECT_EQ(withAttributes[1].getLength(), 8);
    EXPECT_TRUE(rowsOf(withAttributes).empty());
    EXPECT_EQ(rowsOf(engine.getTableFromName("Q")), (Rows{{"1"}, {"2"}}));
}

TEST(Catalogue, LookupsCompareNamesExactly) {
    DBEngine engine;
    engine.createTable("R");
    engine.createTable("My Table");
    for (const char* name : {"R", "My Table"})
        EXPECT_TRUE(engine.isRelation(name)) << name;
    // Near misses by case, by a blank at either end, by a prefix and by an empty name; a lookup
    // that trimmed or folded case would accept some.
    for (const char* name : {"r", "R ", " R", "My", "my table", ""})
        EXPECT_FALSE(engine.isRelation(name)) << name;
}

TEST(Catalogue, DuplicateNamesAreAllKeptAndTheEarliestIsFound) {
    DBEngine engine;
    engine.createTable("A", {integer("x")});
    engine.createTable("R", {integer("first")});
    engine.createTable("R", {integer("second"), varchar("extra")});
    engine.createTable("R", {integer("third")});
    engine.createTable("B", {integer("x")});
    EXPECT_EQ(catalogueNames(engine), (Names{"A", "R", "R", "R", "B"}));
    EXPECT_TRUE(engine.isRelation("R"));
    EXPECT_EQ(engine.getTableFromName("R").getAttributeNames(), (Names{"first"}));

    // Every relation of the name gets the row; each checks its own width.
    EXPECT_EQ(outputOf([&] { engine.insertValues("R", {"7"}); }), "Failure to insert: the sizes do not match.");
    // Positions 1 to 3 are the relations called R. The two-column one refuses the single cell and
    // prints the message once, yet the pass goes on to the third; A, at position 0, has a fitting
    // width but another name.
    const std::vector<Relation> relations = engine.getRelations();
    EXPECT_EQ(rowsOf(relations[1]), (Rows{{"7"}}));
    EXPECT_TRUE(rowsOf(relations[2]).empty());
    EXPECT_EQ(rowsOf(relations[3]), (Rows{{"7"}}));
    EXPECT_TRUE(rowsOf(relations[0]).empty());

    EXPECT_EQ(outputOf([&] { engine.deleteRelation("R"); }), "");
    EXPECT_EQ(catalogueNames(engine), (Names{"A", "B"}));
    EXPECT_FALSE(engine.isRelation("R"));
}

TEST(Catalogue, GetTableFromNameHandsOutTheStoredRelation) {
    DBEngine engine;
    engine.createTable("R", {integer("id")});
    engine.getTableFromName("R").insertTuple({"1"});
    engine.getTableFromName("R").setTableName("S");
    // The insert and the rename both went through the returned reference, so seeing them here
    // shows it was no copy.
    EXPECT_EQ(catalogueNames(engine), (Names{"S"}));
    EXPECT_EQ(rowsOf(engine.getRelations()[0]), (Rows{{"1"}}));
}

TEST(Catalogue, MissingNameFallsBackToTheFirstRelationStillStored) {
    DBEngine engine;
    engine.createTable("First", {integer("a")});
    engine.createTable("Second", {integer("b")});
    engine.createTable("Third", {integer("c")});

    const Relation* found = nullptr;
    EXPECT_EQ(outputOf([&] { found = &engine.getTableFromName("Missing"); }), notFoundMessage);
    EXPECT_EQ(found->getTableName(), "First");

    engine.deleteRelation("First");
    EXPECT_EQ(outputOf([&] { found = &engine.getTableFromName("first"); }), notFoundMessage);
    EXPECT_EQ(found->getTableName(), "Second");
}

TEST(Catalogue, MissingNameInAnEmptyCatalogueGivesAnEmptyRelation) {
    DBEngine engine;
    const Relation* found = nullptr;
    EXPECT_EQ(outputOf([&] { found = &engine.getTableFromName("R"); }), notFoundMessage);
    EXPECT_EQ(found->getSize(), 0);
    EXPECT_TRUE(rowsOf(*found).empty());
    // The relation handed out on a miss is not added to the catalogue.
    EXPECT_TRUE(engine.getRelations().empty());
}

TEST(Catalogue, MissingNamesChangeNothingAndPrintNothing) {
    DBEngine engine;
    engine.createTable("R", {integer("id")});
    engine.insertValues("R", {"1"});
    EXPECT_EQ(outputOf([&] {
                  engine.insertValues("r", {"2"});
                  engine.insertValues("S", {"3"});
                  engine.deleteRelation("R ");
                  engine.deleteRelation("S");
              }),
              "");
    EXPECT_EQ(catalogueNames(engine), (Names{"R"}));
    // No fallback to the first relation here, unlike getTableFromName: the rows 2 and 3 must not
    // land in R.
    EXPECT_EQ(rowsOf(engine.getRelations()[0]), (Rows{{"1"}}));
}

TEST(Catalogue, DeleteKeepsTheOrderOfTheOthers) {
    DBEngine engine;
    // The two X entries are apart, so filling a gap with the last entry would show as a changed
    // order.
    for (const char* name : {"A", "X", "B", "C", "X", "D"})
        engine.createTable(name);
    engine.deleteRelation("X");
    EXPECT_EQ(catalogueNames(engine), (Names{"A", "B", "C", "D"}));
    engine.deleteRelation("A");
    engine.createTable("E");
    EXPECT_EQ(catalogueNames(engine), (Names{"B", "C", "D", "E"}));
}

}  // namespace
