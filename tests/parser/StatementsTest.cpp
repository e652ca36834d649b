// The statement readers: what CREATE TABLE, UPDATE and DELETE FROM read, and
// that they change the stored relation only when the whole statement is sound;
// and statements that are refused for memory or stopped by an interrupt: each
// prints its message and leaves the catalogue as it was, and at a terminal the
// console loop ends the statement instead of the run for every stop.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UnitSupport.h"
#include "common/Interrupt.h"
#include "common/Memory.h"
#include "engine/DBEngine.h"
#include "parser/Parser.h"
#include "parser/Statements.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::outputOf;
using unit::Rows;
using unit::rowsOf;
using unit::varchar;

constexpr const char* missingAttribute = "Failure to return: the requested attribute does not exist.";

struct StatementCase {
    const char* statement;  // the tokens after the keyword
    const char* output;
    Rows rows;  // of R afterwards
};

class Statements : public ::testing::Test {
protected:
    void SetUp() override { SetUpFresh(); }
    void SetUpFresh() {
        engine = DBEngine();
        engine.createTable(makeRelation("R", {integer("id"), varchar("kind")},
                                        {{"1", "dog"}, {"2", "cat"}, {"1", "dog"}, {"3", "cat"}}));
    }
    // Runs the reader on the statement's tokens; the Flow must let the run go on.
    std::string run(StatementRunner runner, const std::string& statement) {
        const TokenList tokens = tokenize(statement);
        Flow flow = Flow::failRun;
        Session session(engine);
        const std::string printed = outputOf([&] { flow = runner(TokenCursor(tokens), session).flow; });
        EXPECT_EQ(flow, Flow::carryOn) << statement;
        return printed;
    }
    DBEngine engine;
};

TEST_F(Statements, UpdateChangesTheMatchingRowsOnlyWhenEverythingFits) {
    const Rows unchanged = {{"1", "dog"}, {"2", "cat"}, {"1", "dog"}, {"3", "cat"}};
    const StatementCase cases[] = {
        {"R SET ( kind = \"cow\" ) WHERE ( id == \"1\" ) ;",
         "",
         {{"1", "cow"}, {"2", "cat"}, {"1", "cow"}, {"3", "cat"}}},
        {"R SET ( id = 7 , kind = \"x\" ) ;", "", {{"7", "x"}, {"7", "x"}, {"7", "x"}, {"7", "x"}}},
        // An "||" that drops a row equal to one it has still updates every equal row.
        {"R SET ( id = 9 ) WHERE ( kind == \"dog\" || id == \"1\" ) ;",
         "",
         {{"9", "dog"}, {"2", "cat"}, {"9", "dog"}, {"3", "cat"}}},
        {"R SET ( id = 5 , id = 6 ) WHERE ( id == \"3\" ) ;",
         "",
         {{"1", "dog"}, {"2", "cat"}, {"1", "dog"}, {"6", "cat"}}},
        // A condition that cannot be evaluated changes nothing.
        {"R SET ( id = 5 ) WHERE ( zz == \"1\" || id == \"1\" ) ;", missingAttribute, unchanged},
        {"R SET ( id = 5 ) WHERE ( id == ) ;", "Syntax error! unexpected end of statement.\n", unchanged},
        {"R SET ( id = \"5\" ) ;", "Failure to update: the value does not match the attribute type.\n", unchanged},
        {"R SET ( zz = 5 ) ;", "Failure to update: the requested attribute does not exist.\n", unchanged},
        {"R SET ( id 5 ) ;", "Syntax error! 2\nSyntax error! 2\n", unchanged},
        {"R SET ( id = 5 ) WHERE ( id == \"1\" ) x ;", "Syntax error! 3\n", unchanged},
        {"R ( id = 5 ) ;", "Syntax error! 1\n", unchanged},
    };
    for (const StatementCase& c : cases) {
        SetUpFresh();
        EXPECT_EQ(run(runUpdate, c.statement), c.output) << c.statement;
        EXPECT_EQ(rowsOf(*engine.findTable("R")), c.rows) << c.statement;
    }
}

TEST_F(Statements, DeleteRemovesTheMatchingRowsOnlyWhenTheConditionIsSound) {
    const Rows unchanged = {{"1", "dog"}, {"2", "cat"}, {"1", "dog"}, {"3", "cat"}};
    const StatementCase cases[] = {
        {"FROM R WHERE ( kind == \"cat\" ) ;", "", {{"1", "dog"}, {"1", "dog"}}},
        {"FROM R WHERE ( id == \"1\" || kind == \"dog\" ) ;", "", {{"2", "cat"}, {"3", "cat"}}},
        {"FROM R ;", "", {}},
        {"FROM R WHERE ( kind == \"cat\" || zz == \"1\" ) ;", missingAttribute, unchanged},
        {"FROM R WHERE kind == \"cat\" ;", "Syntax error!\n", unchanged},
        {"R WHERE ( kind == \"cat\" ) ;", "Syntax error!\n", unchanged},
        {"FROM Q ;", "FAILURE TO FIND: could not locate a Relation with this name.", unchanged},
    };
    for (const StatementCase& c : cases) {
        SetUpFresh();
        EXPECT_EQ(run(runDelete, c.statement), c.output) << c.statement;
        EXPECT_EQ(rowsOf(*engine.findTable("R")), c.rows) << c.statement;
    }
}

TEST_F(Statements, CreateReadsTypesLengthsAndTheKey) {
    struct Case {
        const char* statement;
        const char* output;
        const char* shown;  // the types of the new relation, "" when none is made
    };
    const Case cases[] = {
        {"TABLE T ( a INTEGER , b VARCHAR(8) ) PRIMARY KEY ( b ) ;", "", "INTEGER VARCHAR(8) key:b"},
        {"TABLE T ( a INTEGER b CHAR(3) ) ;", "", "INTEGER CHAR key:"},
        {"TABLE T ( a VARCHAR(x) ) ;", "Syntax error! invalid attribute type: VARCHAR(x)\n", ""},
        {"TABLE T ( a 12 ) ;", "", "12 key:"},
        {"T ( a INTEGER ) ;", "Syntax error! 1\n", ""},
        {"TABLE T a INTEGER ) ;", "Syntax error! 2\n", ""},
        {"TABLE T ( a INTEGER", "Syntax error! unexpected end of statement.\n", ""},
    };
    for (const Case& c : cases) {
        DBEngine fresh;
        Session session(fresh);
        const TokenList tokens = tokenize(c.statement);
        const std::string printed = outputOf([&] { runCreate(TokenCursor(tokens), session); });
        EXPECT_EQ(printed, c.output) << c.statement;
        std::string shown;
        if (const Relation* made = fresh.findTable("T")) {
            std::string keys;
            for (const Attribute& attribute : made->getAttributes()) {
                shown += attribute.typeText() + " ";
                if (attribute.isKey()) keys += attribute.getName();
            }
            shown += "key:" + keys;
        }
        EXPECT_EQ(shown, c.shown) << c.statement;
    }
}

using unit::columnsOf;

// Runs in a fresh working folder, for the database files.
class StatementStops : public unit::InFreshFolder {
protected:
    StatementStops() {
        outputOf([&] {
            for (const char* line :
                 {"CREATE TABLE R ( a INTEGER , b VARCHAR(4) ) ;", "INSERT INTO R VALUES FROM ( 1 , \"x\" ) ;",
                  "INSERT INTO R VALUES FROM ( 2 , \"y\" ) ;"})
                executeLine(line, engine);
        });
    }
    void TearDown() override {
        memory::setCeiling(std::nullopt);
        interruption::clear();
        InFreshFolder::TearDown();
    }

    // The relations' names and cells.
    std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> catalogue() const {
        std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> all;
        for (const Relation& relation : engine.getRelations())
            all.emplace_back(relation.getTableName(), columnsOf(relation));
        return all;
    }

    DBEngine engine;
};

// Under a requested interrupt every statement that passes over rows stops
// before it stores anything, and says so.
TEST_F(StatementStops, AnInterruptStopsEveryStatementBeforeItStores) {
    const auto before = catalogue();
    for (const char* line :
         {"P <- R * R ;", "U <- R + R ;", "D <- R - R ;", "S <- select ( a == \"1\" ) R ;", "J <- R join R ;",
          "I <- R intersect R ;", "A <- R antijoin R ;", "G <- distinct R ;", "INSERT INTO R VALUES FROM RELATION R ;",
          "UPDATE R SET ( b = \"z\" ) WHERE ( a == \"1\" ) ;", "UPDATE R SET ( b = \"z\" ) ;",
          "DELETE FROM R WHERE ( a == \"1\" ) ;", "SHOW R ;", "SHOW R * R ;",
          "INSERT INTO R VALUES FROM RELATION rename ( c d ) R ;"}) {
        interruption::request();
        Flow flow = Flow::carryOn;
        const std::string printed = outputOf([&] { flow = dispatch(tokenize(line), engine); });
        EXPECT_EQ(flow, Flow::interrupted) << line;
        EXPECT_TRUE(printed.ends_with("Interrupted.\n")) << line << ": " << printed;
        EXPECT_EQ(catalogue(), before) << line;
    }
}

// A result over the memory there is: the message; a query stores the default
// relation, INSERT FROM RELATION appends nothing, and the run goes on.
TEST_F(StatementStops, AResultThatDoesNotFitIsRefused) {
    memory::setCeiling(100);
    const std::string refused = "Failure to evaluate: not enough memory for the result.\n";
    EXPECT_EQ(outputOf([&] { executeLine("P <- R * ( R * R ) ;", engine); }), "Passing query to dbEngine.\n" + refused);
    const Relation* stored = engine.findTable("P");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->getAttributes().empty());
    const auto before = catalogue();
    memory::setCeiling(20);
    EXPECT_TRUE(outputOf([&] { executeLine("INSERT INTO R VALUES FROM RELATION R ;", engine); }).ends_with(refused));
    EXPECT_EQ(catalogue(), before);
}

// At a terminal each stop ends only its statement: the message, the prompt
// again, nothing stored (not even a rename of a stored relation on the way),
// and the line out of the log; inside an OPEN the lines replayed before it
// stay. EXIT still ends the session.
TEST_F(StatementStops, AtATerminalAStopEndsTheStatementOnly) {
    writeFile("f.txt", "CREATE TABLE F1 ( a INTEGER ) ;\nBOGUS ;\nCREATE TABLE F2 ( a INTEGER ) ;\n");
    std::istringstream input(
        "show R ;\nX <- project a R ;\nX <- rename ( a ) ( rename ( c d ) R ) ;\n"
        "INSERT INTO R VALUES FROM ( \"1\" , \"x\" ) ;\n"
        "OPEN f ;\nSHOW F1 ;\nEXIT ;\nSHOW R ;\n");
    Flow flow = Flow::carryOn;
    const std::string printed = outputOf([&] { flow = runConsole(input, engine, ConsoleInput::terminal); });
    EXPECT_EQ(flow, Flow::exitRun);
    const std::string prompt = "Enter DBMS Commands: ";
    const std::string insert = "\nPassing the following arguments to dbEngine: \nCommand: INSERT\n";
    EXPECT_EQ(printed.substr(0, printed.find("\nPassing the following arguments to dbEngine: \nCommand: OPEN")),
              prompt + "Not a valid command or query.\n" + prompt + "Passing query to dbEngine.\n" +
                  "Projection syntax incorrect.\n" + prompt + "Passing query to dbEngine.\n" +
                  "FAILURE TO RENAME: number of attributes do not match.\n" + prompt + insert +
                  "Incorrect type matching. Tried to insert string.\nThe values should be: INTEGER\nVARCHAR(4)\n" +
                  prompt);
    EXPECT_TRUE(engine.isRelation("F1"));
    EXPECT_FALSE(engine.isRelation("F2"));
    EXPECT_FALSE(engine.isRelation("X"));
    // The rename of R inside the stopped query is taken back.
    EXPECT_EQ(engine.findTable("R")->getAttributeNames(), (std::vector<std::string>{"a", "b"}));
    std::vector<std::string> log;
    for (std::size_t i = 0; i < engine.commandLog().size(); ++i)
        log.emplace_back(engine.commandLog().at(i));
    EXPECT_EQ(log, (std::vector<std::string>{"CREATE TABLE R ( a INTEGER , b VARCHAR(4) ) ;",
                                             "INSERT INTO R VALUES FROM ( 1 , \"x\" ) ;",
                                             "INSERT INTO R VALUES FROM ( 2 , \"y\" ) ;", "OPEN f ;",
                                             "CREATE TABLE F1 ( a INTEGER ) ;", "SHOW F1 ;", "EXIT ;"}));
}

}  // namespace
