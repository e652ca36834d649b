// A status is its code, compared as the code, with the context a message needs.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "UnitSupport.h"
#include "common/Status.h"
#include "engine/Condition.h"
#include "engine/DBEngine.h"
#include "engine/Grouping.h"
#include "parser/Report.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::outputOf;

// Checks Status at three levels: as a value, as the result the core hands back, and as the text
// the shell prints. The first two tests fix how equality and context relate, the third provokes
// failures in the condition, sorting, grouping and insert code and reads the context left on the
// result, and the last passes hand-made statuses to report and compares the captured output. The
// tests share no state, as each builds its own relations, engine or statuses.
TEST(Statuses, ACodeIsAStatusWithoutContext) {
    const Status plain = Status::sizesDiffer;
    EXPECT_EQ(plain, Status::sizesDiffer);
    EXPECT_NE(plain, Status::ok);
    EXPECT_TRUE(plain.failed());
    EXPECT_FALSE(Status().failed());
    EXPECT_EQ(plain.subject(), "");
    EXPECT_EQ(plain.operation(), "");
    EXPECT_FALSE(plain.reason());
    // A status without context still counts as one occurrence, so its message is printed once.
    EXPECT_EQ(plain.count(), 1U);
    // The context explains the failure; it does not make another one.
    EXPECT_EQ(Status(Status::relationNotFound, "R"), Status(Status::relationNotFound, "S"));
    // The subject is the same on both sides here, so the code alone must make them differ.
    EXPECT_NE(Status(Status::relationNotFound, "R"), Status(Status::attributeNotFound, "R"));
}

TEST(Statuses, ContextTravelsWithTheCode) {
    const Status status = Status(Status::saveFailed, "db.txt")
                              .withOperation("SAVE")
                              .withReason(std::make_error_code(std::errc::permission_denied))
                              .withCount(2);
    EXPECT_EQ(status, Status::saveFailed);
    EXPECT_EQ(status.subject(), "db.txt");
    EXPECT_EQ(status.operation(), "SAVE");
    EXPECT_EQ(status.reason(), std::errc::permission_denied);
    EXPECT_EQ(status.count(), 2U);
}

// The core names what it did not find.
TEST(Statuses, TheCoreNamesWhatItDidNotFind) {
    const Relation r = makeRelation("R", {integer("a")}, {{"1"}});
    EXPECT_EQ(equalityOf(r, "b", "1").status.subject(), "b");
    EXPECT_EQ(sortRows(r, {{"k", false}}).status.subject(), "k");
    EXPECT_EQ(groupBy(r, {"g"}, {}).status.subject(), "g");

    DBEngine engine;
    // The three tables share one name but take one, two and three values, so a row of any one size
    // suits exactly one of them.
    engine.createTable(makeRelation("T", {integer("a")}));
    engine.createTable(makeRelation("T", {integer("a"), integer("b")}));
    engine.createTable(makeRelation("T", {integer("a"), integer("b"), integer("c")}));
    const Status refused = engine.insertRow("T", {"1"});
    EXPECT_EQ(refused, Status::sizesDiffer);
    EXPECT_EQ(refused.subject(), "T");
    EXPECT_EQ(refused.count(), 2U);  // two of the three relations refused the row
    // Two values fit only the second table, so the first and the third refuse.
    EXPECT_EQ(engine.insertRow("T", {"1", "2"}).count(), 2U);
    // With no relation of that name there is nothing to refuse the row, and the insert reports ok.
    EXPECT_EQ(engine.insertRow("none", {"1"}), Status::ok);
}

// The shell prints a status's message once for each time it happened, with
// the file where the message names one.
TEST(Statuses, AReportPrintsTheMessageWithItsContext) {
    const struct {
        Status status;
        const char* printed;
    } cases[] = {
        {Status::ok, ""},
        {Status(Status::sizesDiffer, "T").withCount(2),
         "Failure to insert: the sizes do not match.Failure to insert: the sizes do not match."},
        {Status(Status::relationNotFound, "R"), "FAILURE TO FIND: could not locate a Relation with this name."},
        {Status(Status::saveFailed, "a b.txt"), "FAILURE TO SAVE: could not write the file a b.txt.\n"},
        {Status(Status::openFailed, "x.txt"), "FAILURE TO OPEN: could not read the file x.txt.\n"},
        {Status(Status::openCycle, "x.txt"), "FAILURE TO OPEN: x.txt is already being opened.\n"},
        {Status(Status::invalidAttributeType, "TEXT"), "Syntax error! invalid attribute type: TEXT\n"},
        {Status::syntaxError3, "Syntax error! 3\n"},
    };
    // A count of 2 must give the sizesDiffer text twice, with nothing between the copies.
    for (const auto& c : cases)
        EXPECT_EQ(outputOf([&] { report(c.status); }), c.printed) << c.printed;
}

}  // namespace
