// The Flow of a line: what each statement leaves the console loop to do, and
// how a stop travels out of nested OPEN replays to the loop.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TestSupport.h"
#include "UnitSupport.h"
#include "engine/DBEngine.h"
#include "parser/Parser.h"

namespace {

using unit::outputOf;

// Runs in a fresh working folder, for the database files.
class Flows : public unit::InFreshFolder {
protected:
    Flow run(const std::string& line) {
        Flow flow = Flow::carryOn;
        output = outputOf([&] { flow = executeLine(line, engine); });
        return flow;
    }

    DBEngine engine;
    std::string output;
};

TEST_F(Flows, EachStatementLeavesItsFlow) {
    struct Case {
        const char* line;
        Flow flow;
    };
    const Case cases[] = {
        {"CREATE TABLE R ( a INTEGER ) ;", Flow::carryOn},
        {"SHOW R ;", Flow::carryOn},
        {"R ;", Flow::failRun},  // not a command or query
        {"missing semicolon", Flow::carryOn},
        {"EXIT ;", Flow::exitRun},
        {"EXIT now ;", Flow::exitRun},
        {"x <- project a R ;", Flow::failRun},
        {"x <- rename a R ;", Flow::failRun},
        {"x <- rename ( a b ) R ;", Flow::failRun},
        {"x <- select ( a > \"1\" ) ( R + R ) ;", Flow::carryOn},
        {"INSERT INTO R VALUES FROM ( \"1\" ) ;", Flow::failRun},
        {"INSERT INTO R VALUES FROM ( 1 2 ) ;", Flow::failRun},
        {"INSERT INTO R VALUES FROM ( 1 ) ;", Flow::carryOn},
        {"x <- select ( a == \"1\" ) ;", Flow::carryOn},  // runs out of tokens
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.flow) << c.line;
    }
    engine.createTable("V", {unit::varchar("v")});
    for (const char* line : {"x <- select ( v < \"1\" ) V ;", "UPDATE V SET ( v = \"1\" ) WHERE ( v >= \"2\" ) ;",
                             "DELETE FROM V WHERE ( v > \"1\" ) ;"}) {
        EXPECT_EQ(run(line), Flow::failRun) << line;
        EXPECT_TRUE(output.ends_with("Attribute type is not an INTEGER.\n")) << line;
    }
}

TEST_F(Flows, AStopEndsEveryReplayAroundItAndReachesTheLoop) {
    writeFile("inner.txt", "CREATE TABLE I ( a INTEGER ) ;\nEXIT ;\nCREATE TABLE After ( a INTEGER ) ;\n");
    writeFile("outer.txt", "OPEN inner ;\nCREATE TABLE OuterAfter ( a INTEGER ) ;\n");
    writeFile("fatal.txt", "BOGUS ;\nCREATE TABLE After ( a INTEGER ) ;\n");
    EXPECT_EQ(run("OPEN outer ;"), Flow::exitRun);
    EXPECT_TRUE(engine.isRelation("I"));
    EXPECT_FALSE(engine.isRelation("After"));
    EXPECT_FALSE(engine.isRelation("OuterAfter"));
    // The stopped replays are off the chain: opening them again is no cycle.
    EXPECT_EQ(run("OPEN outer ;"), Flow::exitRun);
    EXPECT_EQ(output.find("is already being opened"), std::string::npos);

    EXPECT_EQ(run("OPEN fatal ;"), Flow::failRun);
    EXPECT_TRUE(output.ends_with("Not a valid command or query.\n"));
    EXPECT_FALSE(engine.isRelation("After"));
}

TEST_F(Flows, TheConsoleLoopPromptsUntilAStopOrTheEnd) {
    struct Case {
        const char* input;
        Flow flow;
        int prompts;
    };
    const Case cases[] = {
        {"", Flow::carryOn, 1},
        {"CREATE TABLE R ( a INTEGER ) ;\nSHOW R ;\n", Flow::carryOn, 3},
        {"CREATE TABLE R ( a INTEGER ) ;\nEXIT ;\nSHOW R ;\n", Flow::exitRun, 2},
        {"BOGUS ;\nEXIT ;\n", Flow::failRun, 1},
    };
    for (const Case& c : cases) {
        DBEngine fresh;
        std::istringstream input(c.input);
        Flow flow = Flow::carryOn;
        const std::string printed = outputOf([&] { flow = runConsole(input, fresh); });
        EXPECT_EQ(flow, c.flow) << c.input;
        std::size_t prompts = 0;
        for (std::size_t at = printed.find("Enter DBMS Commands: "); at != std::string::npos;
             at = printed.find("Enter DBMS Commands: ", at + 1))
            ++prompts;
        EXPECT_EQ(prompts, static_cast<std::size_t>(c.prompts)) << c.input;
    }
    EXPECT_EQ(exitStatus(Flow::exitRun), 0);
    EXPECT_EQ(exitStatus(Flow::failRun), 1);
}

}  // namespace
