// Displaying relations: the listing is the renderer's first format, and a
// format of another layout plugs in beside it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "UnitSupport.h"
#include "parser/Renderer.h"

namespace {

using unit::integer;
using unit::makeRelation;
using unit::outputOf;
using unit::varchar;

const Relation pets = makeRelation("P", {integer("id"), varchar("name", 8)}, {{"1", "rex"}, {"2", "tom"}});

TEST(ListingFormat, ListsEveryAttributeBetweenRules) {
    std::ostringstream out;
    render::relation(out, pets);
    EXPECT_EQ(out.str(),
              "--------------------------\nP\n"
              "-------------\nid\nINTEGER\n\n1\n2\n-------------\n"
              "-------------\nname\nVARCHAR(8)\n\nrex\ntom\n-------------\n"
              "--------------------------\n");
    std::ostringstream one;
    render::attribute(one, pets.getAttributes()[1]);
    EXPECT_EQ(one.str(), "-------------\nname\nVARCHAR(8)\n\nrex\ntom\n-------------\n");
}

// The named display is the listing on the console.
TEST(ListingFormat, IsWhatDisplayPrints) {
    std::ostringstream out;
    render::relation(out, pets);
    EXPECT_EQ(outputOf([] { pets.display(); }), out.str());
}

// Another format is a pair of functions; the caller picks it.
void namesOnly(std::ostream& out, const Relation& relation) {
    out << relation.getTableName() << ':';
    for (const Attribute& attribute : relation.getAttributes())
        out << ' ' << attribute.getName();
}
void nameOfAttribute(std::ostream& out, const Attribute& attribute) { out << attribute.getName(); }

TEST(ListingFormat, AnotherFormatPlugsIn) {
    const render::Format names{namesOnly, nameOfAttribute};
    std::ostringstream out;
    render::relation(out, pets, names);
    render::attribute(out, pets.getAttributes()[0], names);
    EXPECT_EQ(out.str(), "P: id nameid");
}

}  // namespace
