// Statements that are refused for memory or stopped by an interrupt: each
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

namespace {

using unit::columnsOf;
using unit::outputOf;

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
