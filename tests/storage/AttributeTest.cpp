/*
 * Checks a single table column: its name, type, key flag and length, the cells it holds and the
 * text it prints. Columns with cells are built through withCells, and the tests then change them
 * and compare the cell list with the reported size, since the two must agree. Printed text is
 * captured by running display inside outputOf. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "UnitSupport.h"
#include "storage/Attribute.h"

namespace {

using unit::Names;
using unit::outputOf;

// Takes the attribute by value and returns it, so a filled column can be written as one expression
// inside a case table. Cells become rows in list order.
Attribute withCells(Attribute attribute, const Names& cells) {
    for (const std::string& cell : cells)
        attribute.addCell(cell);
    return attribute;
}

TEST(Attribute, ConstructorsSetNameTypeKeyAndLength) {
    const Attribute none;
    EXPECT_EQ(none.getName(), "");
    EXPECT_EQ(none.getType(), "");
    EXPECT_FALSE(none.isKey());
    EXPECT_EQ(none.getSize(), 0);
    EXPECT_EQ(none.getLength(), 0);

    const Attribute defaulted("id", "VARCHAR", true);
    EXPECT_EQ(defaulted.getName(), "id");
    EXPECT_EQ(defaulted.getType(), "VARCHAR");
    EXPECT_TRUE(defaulted.isKey());
    EXPECT_EQ(defaulted.getSize(), 0);
    // A VARCHAR attribute built without a length gets 20, whereas the default-constructed one
    // above reports 0.
    EXPECT_EQ(defaulted.getLength(), 20);

    const Attribute sized("city", "VARCHAR", false, 35);
    EXPECT_FALSE(sized.isKey());
    EXPECT_EQ(sized.getLength(), 35);
}

struct DisplayCase {
    const char* label;
    Attribute attribute;
    const char* expected;
};

TEST(Attribute, DisplayLayout) {
    // The layout is a rule, the name, the type, a blank line, one line per cell and a closing
    // rule. The length appears only for the exact type VARCHAR, and an empty cell still takes a
    // line of its own.
    const DisplayCase cases[] = {
        {"default", Attribute(), "-------------\n\n\n\n-------------\n"},
        {"varchar without cells", Attribute("city", "VARCHAR", false),
         "-------------\ncity\nVARCHAR(20)\n\n-------------\n"},
        {"varchar with cells", withCells(Attribute("city", "VARCHAR", false), {"Paris", "Rome"}),
         "-------------\ncity\nVARCHAR(20)\n\nParis\nRome\n-------------\n"},
        {"given length", Attribute("city", "VARCHAR", false, 35),
         "-------------\ncity\nVARCHAR(35)\n\n-------------\n"},
        {"other letters show no length", Attribute("city", "varchar", false, 35),
         "-------------\ncity\nvarchar\n\n-------------\n"},
        {"integer, key not shown", withCells(Attribute("id", "INTEGER", true), {"1", "", "2"}),
         "-------------\nid\nINTEGER\n\n1\n\n2\n-------------\n"},
    };
    for (const DisplayCase& c : cases)
        EXPECT_EQ(outputOf([&] { c.attribute.display(); }), c.expected) << c.label;
}

TEST(Attribute, CellsKeepRowOrderThroughAddRemoveAndSet) {
    Attribute attribute = withCells(Attribute("v", "VARCHAR", false), {"a", "b", "c"});
    EXPECT_EQ(attribute[1], "b");
    // Removal closes the gap: "c" moves from row 2 to row 1, which is why setValue at 1 below
    // replaces it.
    attribute.removeCell(0);
    EXPECT_EQ(attribute.getValues(), (Names{"b", "c"}));
    EXPECT_EQ(attribute.getSize(), 2);
    attribute.setValue("z", 1);
    EXPECT_EQ(attribute.getValues(), (Names{"b", "z"}));
    EXPECT_EQ(attribute.getSize(), 2);
    attribute.removeCell(1);
    EXPECT_EQ(attribute.getValues(), (Names{"b"}));
}

TEST(Attribute, ClearAllValuesKeepsEverythingButTheCells) {
    Attribute attribute = withCells(Attribute("id", "INTEGER", true, 7), {"1", "2", "3"});
    attribute.clearAllValues();
    EXPECT_EQ(attribute.getSize(), 0);
    EXPECT_TRUE(attribute.getValues().empty());
    EXPECT_EQ(attribute.getName(), "id");
    EXPECT_EQ(attribute.getType(), "INTEGER");
    EXPECT_TRUE(attribute.isKey());
    EXPECT_EQ(attribute.getLength(), 7);
    attribute.addCell("4");
    EXPECT_EQ(attribute.getSize(), 1);
    EXPECT_EQ(attribute.getValues(), (Names{"4"}));
}

TEST(Attribute, IndexesOutOfRangeReadEmptyAndChangeNothing) {
    Attribute attribute = withCells(Attribute("v", "VARCHAR", false), {"a", "b"});
    EXPECT_EQ(attribute[-1], "");
    // Index 2 equals the cell count, so this also shows that setValue just past the end does not
    // append.
    EXPECT_EQ(attribute[2], "");
    attribute.removeCell(-1);
    attribute.removeCell(2);
    attribute.setValue("x", -1);
    attribute.setValue("x", 2);
    EXPECT_EQ(attribute.getValues(), (Names{"a", "b"}));
    EXPECT_EQ(attribute.getSize(), 2);
}

TEST(Attribute, CopiesOwnTheirCells) {
    const Attribute original = withCells(Attribute("v", "VARCHAR", false), {"a", "b"});
    Attribute copy = original;
    copy.addCell("c");
    copy.setValue("z", 0);
    copy.setName("w");
    Attribute assigned;
    assigned = original;
    assigned.removeCell(0);
    EXPECT_EQ(original.getValues(), (Names{"a", "b"}));
    EXPECT_EQ(original.getName(), "v");
    EXPECT_EQ(copy.getValues(), (Names{"z", "b", "c"}));
    EXPECT_EQ(assigned.getValues(), (Names{"b"}));
}

}  // namespace
