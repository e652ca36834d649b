// The named calls whose contracts end the process: each ends it with its
// status, after its message.
#include <gtest/gtest.h>

#include <functional>

#include "UnitSupport.h"
#include "engine/DBEngine.h"
#include "parser/NamedInterface.h"
#include "parser/Parser.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::varchar;

// One call expected to end the process, with the exit status and the message it must leave behind.
struct EndingCase {
    const char* label;
    // Gets a new, empty engine built inside the child, so a case has to create any stored relation
    // it needs.
    std::function<void(DBEngine&)> call;
    // 0 for the two exit commands, 1 for the failures.
    int status;
    const char* message;  // a regular expression for the child's standard output
};

TEST(NamedInterface, CallsThatEndTheRunEndTheProcess) {
    const EndingCase cases[] = {
        {"rename with a wrong count",
         [](DBEngine& engine) {
             // Two attributes against the single new name below make the count wrong.
             Relation relation = makeRelation("R", {integer("a"), varchar("b")});
             engine.rename({"c"}, relation);
         },
         1, "FAILURE TO RENAME"},
        {"ordering on a VARCHAR attribute",
         [](DBEngine& engine) {
             condition(tokenize("c >= \"1\""), makeRelation("P", {varchar("c")}, {{"x"}}), engine);
         },
         1, "not an INTEGER"},
        {"projection without its parenthesis", [](DBEngine& engine) { expression(tokenize("project a R"), engine); }, 1,
         "Projection syntax incorrect"},
        {"not a command", [](DBEngine& engine) { par_line(tokenize("R ;"), engine); }, 1, "Not a valid command"},
        {"EXIT", [](DBEngine& engine) { parse("EXIT ;", engine); }, 0, "Command: EXIT"},
        {"exitCMD", [](DBEngine& engine) { exitCMD({";"}, engine); }, 0, ""},
        {"INSERT of a string into an INTEGER",
         [](DBEngine& engine) {
             // The quoted "1" in the row is a string literal, so it does not fit this INTEGER
             // attribute although it looks like a number.
             engine.createTable("R", {integer("a")});
             insertCMD(tokenize("INTO R VALUES FROM ( \"1\" ) ;"), engine);
         },
         1, "The values should be: INTEGER"},
    };
    // Each call runs in a child process, so its exit leaves this loop running and the redirected
    // stream needs no restoring. A call that comes back writes "returned" and fails the
    // expectation.
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The child's output goes to a pipe the death test reads as stderr.
        EXPECT_EXIT(
            {
                std::cout.rdbuf(std::cerr.rdbuf());
                DBEngine engine;
                c.call(engine);
                std::cerr << "returned";
            },
            ::testing::ExitedWithCode(c.status), c.message);
    }
}

}  // namespace
