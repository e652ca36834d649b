// Results that would not fit in memory are refused before they are built, and
// an interrupt stops the operators; either way nothing they were given changes.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "UnitSupport.h"
#include "common/Interrupt.h"
#include "common/Memory.h"
#include "engine/Joins.h"
#include "engine/Operators.h"

namespace {

using unit::columnsOf;
using unit::integer;
using unit::makeRelation;
using unit::varchar;

// Sets a ceiling on what fits, and lifts it again; clears an interrupt.
class Limits : public ::testing::Test {
protected:
    void TearDown() override {
        memory::setCeiling(std::nullopt);
        interruption::clear();
    }

    // Ten rows of two attributes, of 1 and 4 bytes: 90 bytes of storage with a
    // two-byte offset per cell.
    static Relation ten(std::string name) {
        unit::Rows rows;
        for (int i = 0; i < 10; ++i)
            rows.push_back({std::to_string(i), "ab" + std::to_string(10 + i)});
        return makeRelation(std::move(name), {integer("a"), varchar("b")}, rows);
    }
};

TEST_F(Limits, ByteCountsSaturate) {
    const std::size_t largest = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(memory::plus(largest - 1, 2), largest);
    EXPECT_EQ(memory::times(largest / 2, 3), largest);
    EXPECT_EQ(memory::times(0, largest), 0u);
    EXPECT_EQ(TextColumn::storageFor(10, 40), 60u);
}

TEST_F(Limits, TheCeilingDecidesWhatFits) {
    EXPECT_TRUE(memory::fits(1000));
    memory::setCeiling(1000);
    EXPECT_TRUE(memory::fits(1000));
    EXPECT_FALSE(memory::fits(1001));
    EXPECT_LE(memory::available().value_or(0), 1000u);
}

// The product needs its rows times the cells; the union its first operand and
// the rows it adds; appending a relation to itself a copy of it besides; the
// join its pairs.
TEST_F(Limits, OperatorsRefuseAResultThatDoesNotFit) {
    const Relation r = ten("R");
    Relation other = ten("S");
    other.getAttributes()[1].cellColumn().set(0, "new!");  // one row the union adds
    struct Case {
        const char* name;
        std::size_t fits;  // the least ceiling under which the result is built
        std::function<Status()> run;
    };
    Relation target = ten("T");
    const std::vector<Case> cases = {
        {"product", 20 * 90, [&] { return productOf(r, r).status; }},
        {"union", 90 + 3 + 6, [&] { return unionOf(r, other).status; }},
        {"self-append", 2 * 90, [&] { return target.appendRelation(target); }},
        // Ten pairs, each of two indexes, and the first's cells once.
        {"join", 10 * 16 + 90, [&] { return naturalJoin(r, r).status; }},
    };
    for (const Case& c : cases) {
        memory::setCeiling(c.fits - 1);
        target = ten("T");
        EXPECT_EQ(c.run(), Status::notEnoughMemory) << c.name;
        EXPECT_EQ(columnsOf(target), columnsOf(ten("T"))) << c.name;
        memory::setCeiling(c.fits);
        EXPECT_EQ(c.run(), Status::ok) << c.name;
    }
    memory::setCeiling(20 * 90 - 1);
    const Result<Relation> refused = productOf(r, r);
    EXPECT_EQ(refused.value.getTableName(), "TEMP");
    EXPECT_TRUE(refused.value.getAttributes().empty());
}

// Under an interrupt request the operators stop at their first safe point and
// say so; an append to a stored relation is undone.
TEST_F(Limits, OperatorsStopOnAnInterrupt) {
    const Relation r = ten("R");
    Relation target = ten("T");
    interruption::request();
    EXPECT_EQ(productOf(r, r).status, Status::interrupted);
    EXPECT_EQ(unionOf(r, r).status, Status::interrupted);
    EXPECT_EQ(differenceOf(r, r).status, Status::interrupted);
    EXPECT_EQ(naturalJoin(r, r).status, Status::interrupted);
    EXPECT_EQ(target.appendRelation(r), Status::interrupted);
    EXPECT_EQ(columnsOf(target), columnsOf(ten("T")));
    interruption::clear();
    EXPECT_EQ(target.appendRelation(r), Status::ok);
    EXPECT_EQ(target.rowCount(), 20u);
}

TEST_F(Limits, AnAppendUndoCutsBackUnlessKept) {
    Relation relation = ten("R");
    {
        AppendUndo undo(relation);
        relation.appendTuple({"x", "y"});
        relation.getAttributes()[0].addCell("ragged");
    }
    EXPECT_EQ(columnsOf(relation), columnsOf(ten("R")));
    {
        AppendUndo undo(relation);
        relation.appendTuple({"x", "y"});
        undo.keep();
    }
    EXPECT_EQ(relation.rowCount(), 11u);
}

}  // namespace
