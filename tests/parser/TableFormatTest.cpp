// Rows in a box: the renderer's table format, which --table chooses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "UnitSupport.h"
#include "common/Console.h"
#include "parser/Renderer.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::outputOf;
using unit::varchar;

std::string boxed(const Relation& relation) {
    std::ostringstream out;
    render::relation(out, relation, render::table);
    return out.str();
}

struct Shown {
    std::string name;
    Relation relation;
    std::string box;
};

// Widths count characters, not bytes; INTEGER cells stand right, others left;
// one row is a "row"; an empty relation keeps its header; a relation without
// attributes has only its name and count.
TEST(TableFormat, ShowsRowsInABox) {
    const std::vector<Shown> cases = {
        {"TwoRows", makeRelation("pets", {varchar("name", 8), integer("age")}, {{"Rex", "3"}, {"Zoë", "12"}}),
         "pets\n"
         "+------------+---------+\n"
         "| name       | age     |\n"
         "| VARCHAR(8) | INTEGER |\n"
         "+------------+---------+\n"
         "| Rex        |       3 |\n"
         "| Zoë        |      12 |\n"
         "+------------+---------+\n"
         "(2 rows)\n"},
        {"WideCell", makeRelation("T", {integer("n")}, {{"1234567890"}}),
         "T\n+------------+\n| n          |\n| INTEGER    |\n+------------+\n| 1234567890 |\n+------------+\n(1 "
         "row)\n"},
        {"NoRows", makeRelation("E", {varchar("a", 1)}),
         "E\n+------------+\n| a          |\n| VARCHAR(1) |\n+------------+\n(0 rows)\n"},
        {"NoAttributes", makeRelation("TEMP", {}), "TEMP\n(0 rows)\n"},
    };
    for (const Shown& c : cases)
        EXPECT_EQ(boxed(c.relation), c.box) << c.name;
}

TEST(TableFormat, ShowsAnAttributeAlone) {
    const Relation pets = makeRelation("pets", {varchar("name", 8)}, {{"Rex"}});
    std::ostringstream out;
    render::attribute(out, pets.getAttributes()[0], render::table);
    EXPECT_EQ(
        out.str(),
        "+------------+\n| name       |\n| VARCHAR(8) |\n+------------+\n| Rex        |\n+------------+\n(1 row)\n");
}

// --table makes it the format of every display, the named one included.
TEST(TableFormat, IsWhatTheConsoleShowsWithTable) {
    const Relation pets = makeRelation("pets", {integer("a")}, {{"1"}});
    console::setDisplay({false, true, false});
    const std::string shown = outputOf([&] { pets.display(); });
    console::setDisplay({});
    EXPECT_EQ(shown, boxed(pets));
    EXPECT_NE(outputOf([&] { pets.display(); }), shown);
}

}  // namespace
