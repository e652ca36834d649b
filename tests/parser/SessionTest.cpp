// The console session: the Flow of a line (what each statement leaves the
// console loop to do, and how a stop travels out of nested OPEN replays to the
// loop), the replay of database files, and the quiet replay that shows nothing.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "UnitSupport.h"
#include "common/Console.h"
#include "engine/DBEngine.h"
#include "parser/Parser.h"
#include "parser/Renderer.h"
#include "parser/Session.h"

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

// A replay runs every line of the file and leaves the chain as it found it; a
// file it cannot replay is its status, with the file's name.
TEST_F(Flows, AReplayRunsTheFileOrSaysWhyNot) {
    writeFile("db.txt", "CREATE TABLE R ( a INTEGER ) ;\n OPEN db ;\nINSERT INTO R VALUES FROM ( 1 ) ;\n");
    Session session(engine);
    Session::Replay replayed;
    output = outputOf([&] { replayed = session.replay("db.txt"); });
    EXPECT_EQ(replayed.status, Status::ok);
    EXPECT_EQ(replayed.flow, Flow::carryOn);
    // The line that opens the file again is refused, and the replay goes on.
    EXPECT_NE(output.find("FAILURE TO OPEN: db.txt is already being opened.\n"), std::string::npos);
    ASSERT_NE(engine.findTable("R"), nullptr);
    EXPECT_EQ(engine.findTable("R")->rowCount(), 1U);
    // The file left the chain with its replay: it can be replayed again.
    outputOf([&] { replayed = session.replay("db.txt"); });
    EXPECT_EQ(replayed.status, Status::ok);
    EXPECT_EQ(engine.findTable("R")->rowCount(), 2U);

    const Session::Replay missing = session.replay("missing.txt");
    EXPECT_EQ(missing.status, Status::openFailed);
    EXPECT_EQ(missing.status.subject(), "missing.txt");
}

TEST_F(Flows, AReplayStopsAtTheLineThatEndsTheRun) {
    writeFile("db.txt", "CREATE TABLE R ( a INTEGER ) ;\nEXIT ;\nCREATE TABLE S ( a INTEGER ) ;\n");
    Session session(engine);
    Session::Replay replayed;
    outputOf([&] { replayed = session.replay("db.txt"); });
    EXPECT_EQ(replayed.status, Status::ok);
    EXPECT_EQ(replayed.flow, Flow::exitRun);
    EXPECT_EQ(engine.findTable("S"), nullptr);
}

// The quiet replay prints nothing and says what the line that ended it wrote,
// after its header, and nothing of the lines before it.
TEST_F(Flows, AQuietReplayShowsNothingAndTellsTheFailingLine) {
    writeFile("db.txt",
              "CREATE TABLE R ( a INTEGER ) ;\nno semicolon\nINSERT INTO R VALUES FROM ( \"x\" ) ;\n"
              "CREATE TABLE S ( a INTEGER ) ;\n");
    QuietReplay replayed;
    output = outputOf([&] { replayed = replayQuietly("db.txt", engine); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(replayed.status, Status::ok);
    EXPECT_EQ(replayed.flow, Flow::failRun);
    EXPECT_EQ(replayed.line, 3U);
    EXPECT_EQ(replayed.said, "Incorrect type matching. Tried to insert string. The values should be: INTEGER");
    EXPECT_EQ(engine.findTable("S"), nullptr);
    // The console writes to standard output again.
    EXPECT_EQ(outputOf([&] { executeLine("x", engine); }), "ERROR! missing semicolon \n");

    DBEngine other;
    const QuietReplay missing = replayQuietly("missing.txt", other);
    EXPECT_EQ(missing.status, Status::openFailed);
    EXPECT_EQ(missing.flow, Flow::carryOn);
}

TEST(StatementTranscripts, KeepTheLinesSinceTheRestartJoinedAndCut) {
    StatementTranscript transcript;
    std::ostream out(&transcript);
    out << "before\n";
    transcript.restart();
    out << "one\n\ntwo" << '\n' << "three";
    EXPECT_EQ(transcript.text(), "one two three");
    transcript.restart();
    out << std::string(400, 'x') << "\nlater\n";
    EXPECT_EQ(transcript.text(), std::string(300, 'x'));
}

// An INSERT of one row of literals takes a shorter way than the dispatch; any
// line, well-formed or not, leaves the same output, hints, flow, relations and
// log as the dispatch leaves.
class InsertLines : public ::testing::Test {
protected:
    void SetUp() override { previous = console::display(); }
    void TearDown() override { console::setDisplay(previous); }
    static void prepare(DBEngine& engine) {
        engine.createTable("R", {unit::integer("a"), unit::varchar("b")});
        engine.createTable("D", {unit::integer("a")});
        engine.createTable("D", {unit::integer("a"), unit::integer("b")});
    }

    // Standard output and standard error of the call, one after the other.
    template <typename Call>
    static std::string said(Call&& call) {
        std::ostringstream errors;
        std::streambuf* const before = std::cerr.rdbuf(errors.rdbuf());
        std::string out;
        try {
            out = outputOf(call);
        } catch (...) {
            std::cerr.rdbuf(before);
            throw;
        }
        std::cerr.rdbuf(before);
        return out + "|" + errors.str();
    }
    static std::string contents(DBEngine& engine) {
        std::ostringstream out;
        for (const char* name : {"R", "D"})
            for (const Relation* relation : engine.tablesNamed(name))
                render::listing.relation(out, *relation);
        for (std::size_t i = 0; i < engine.commandLog().size(); ++i)
            out << engine.commandLog().at(i) << '\n';
        return out.str();
    }

    // Runs the lines through one session, as a replay does, and each through
    // the dispatch on another engine, and compares what they leave.
    template <typename Lines>
    static void runBothWays(const Lines& lines, bool hints, DBEngine& fast) {
        console::setDisplay({.quiet = false, .table = false, .hints = hints});
        DBEngine ordinary;
        prepare(fast);
        prepare(ordinary);
        Session session(fast);
        for (const std::string line : lines) {
            Flow fastFlow = Flow::carryOn;
            Flow ordinaryFlow = Flow::carryOn;
            const std::string fastSaid = said([&] { fastFlow = session.executeLine(line); });
            const std::string ordinarySaid = said([&] {
                ordinary.storeCommands(line);
                ordinaryFlow = dispatch(tokenize(line), ordinary);
            });
            EXPECT_EQ(fastSaid, ordinarySaid) << line;
            EXPECT_EQ(fastFlow, ordinaryFlow) << line;
            EXPECT_EQ(contents(fast), contents(ordinary)) << line;
        }
    }

    console::Display previous;
};

TEST_F(InsertLines, TakeTheShortWayWithTheOrdinaryOutcome) {
    const char* const lines[] = {
        "INSERT INTO R VALUES FROM ( 1 , \"x\" ) ;",
        // The log's shape of the line before, but for other blanks.
        "INSERT INTO R VALUES FROM ( 3\t, \"x\" ) ;",
        "INSERT INTO R VALUES FROM ( 3 , \"x\ty\" ) ;",
        "INSERT INTO R VALUES FROM ( 3 ,  \"x\" ) ;",
        "INSERT INTO R VALUES FROM ( 3 , \"x\" ) ; ",
        "INSERT INTO R VALUES FROM ( 3 , \"x\" ) ;\r",
        "INSERT INTO R VALUES FROM ( -2 \"\" ) ;",  // commas are optional
        "  INSERT\tINTO R VALUES FROM ( 007 , \"y\" ) ;\r",
        "INSERT INTO R VALUES FROM ( 1x , \"y\" ) ;",  // not a whole number: a hint
        "INSERT INTO R VALUES FROM ( \"1\" , \"y\" ) ;",
        "INSERT INTO R VALUES FROM ( 1 , y ) ;",
        "INSERT INTO R VALUES FROM ( 1 ) ;",
        "INSERT INTO R VALUES FROM ( 1 , \"y\" , 3 ) ;",
        "INSERT INTO R VALUES FROM ( 1 , \"y\" ) extra ;",
        "INSERT INTO R VALUES FROM ( 1 , \"y\" )",
        "INSERT INTO R VALUES FROM ( 1 , \"y\" ;",
        "INSERT INTO R VALUES FROM ( 1 , \"a b\" ) ;",
        "INSERT INTO R VALUES FROM (1 , \"y\" ) ;",
        "INSERT INTO R VALUES FROM ( ) , \"y\" ) ;",
        "INSERT INTO R VALUES ( 1 , \"y\" ) ;",
        "INSERT INTO Q VALUES FROM ( 1 , \"y\" ) ;",
        "insert INTO R VALUES FROM ( 1 , \"y\" ) ;",
        "INSERT INTO D VALUES FROM ( 5 ) ;",  // two relations of the name, of other widths
        "INSERT INTO D VALUES FROM ( 5 6 ) ;",
        "INSERT INTO R VALUES FROM ( 2 , \"z\" ) ;",
    };
    // With hints the short way reads the tokens as strings, without as views.
    for (const bool hints : {true, false}) {
        DBEngine fast;
        runBothWays(lines, hints, fast);
        EXPECT_EQ(fast.findTable("R")->rowCount(), 11U);  // extra tokens after the row are left unread
    }
}

// Once a line of a shape of the log is seen to be such an INSERT, later lines
// of that shape are not split at all: unless a value holds a blank or a
// control byte, or the relation of the name has changed its kinds.
TEST_F(InsertLines, OfAKnownShapeLeaveTheOrdinaryOutcome) {
    const char* const lines[] = {
        "INSERT INTO R VALUES FROM ( 4 , \"p\" ) ;",
        "INSERT INTO R VALUES FROM ( 5 , \"q\" ) ;",
        "INSERT INTO R VALUES FROM ( 6 , \"r\" ) ;",
        "INSERT INTO R VALUES FROM ( 7 , \"r\ts\" ) ;",
        "INSERT INTO R VALUES FROM ( 8 , \"\x01\" ) ;",
        "SHOW R ;",
        "INSERT INTO R VALUES FROM ( 9 , \"t\" ) ;",
        "INSERT INTO R VALUES FROM ( 9 , \"t\" ) ;\r",
        "INSERT INTO R VALUES FROM ( 9 , \"t u\" ) ;",
        "INSERT INTO R VALUES FROM ( 9 , \"t\" ) ;",
        "INSERT INTO R VALUES FROM ( 9 , \"t\" ) ;",
        "CLOSE R ;",
        "CREATE TABLE R ( a VARCHAR(5) , b INTEGER ) ;",
        "INSERT INTO R VALUES FROM ( 10 , \"u\" ) ;",
        "INSERT INTO R VALUES FROM ( \"v\" , 11 ) ;",
        "INSERT INTO R VALUES FROM ( \"w\" , 12 ) ;",
        "INSERT INTO R VALUES FROM ( \"x\" , 13 ) ;",
        "INSERT INTO R VALUES FROM ( \"x\" , 007 ) ;",
        "INSERT INTO R VALUES FROM ( \"y\" , 14 ) ;",
        "INSERT INTO R VALUES FROM ( \"z\" , 15 ) ;",
        " INSERT INTO R VALUES FROM ( \"z\" , 16 ) ;",
        "INSERT INTO R VALUES FROM ( \"z\" , 17 ) ;",
        "INSERT INTO D VALUES FROM ( 5 ) ;",
        "INSERT INTO D VALUES FROM ( 6 ) ;",
        "INSERT INTO D VALUES FROM ( 7 ) ;",
        "INSERT INTO R VALUES FROM ( \"z\" , 18 ) ;",
    };
    for (const bool hints : {true, false}) {
        DBEngine fast;
        runBothWays(lines, hints, fast);
        EXPECT_EQ(fast.findTable("R")->rowCount(), 9U);
    }
}

}  // namespace
