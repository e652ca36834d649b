// The statement readers: what CREATE TABLE, UPDATE and DELETE FROM read, and
// that they change the stored relation only when the whole statement is sound.
#include <gtest/gtest.h>

#include <string>

#include "UnitSupport.h"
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

}  // namespace
