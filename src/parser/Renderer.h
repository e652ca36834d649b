#pragma once

// Showing relations: every display of a relation goes through a format. A
// format is one file that defines one `render::Format`; the console's listing
// (parser/ListingFormat.cpp) is the first. Another layout, such as rows in a
// box or a grid for a web page, is one more file of that kind.

#include <ostream>

#include "common/Console.h"
#include "storage/Attribute.h"
#include "storage/Relation.h"

namespace render {

// A way of writing relations out. Each stops early at an interrupt request,
// so a long display does not hold the console.
struct Format {
    void (*relation)(std::ostream& out, const Relation& relation);
    // One attribute alone, as it appears within its relation.
    void (*attribute)(std::ostream& out, const Attribute& attribute);
};

// The console's listing: for the relation a rule and its name, then each
// attribute as a rule, its name, its type, an empty line, one cell per line and
// a rule, and a closing rule. Nothing is flushed.
extern const Format listing;

// Rows in a box (parser/TableFormat.cpp): the relation's name, a header of the
// attribute names and types, a line per row, and the number of rows, as in
// "(0 rows)".
extern const Format table;

// The format the console shows relations in: the listing, or the table with
// --table.
inline const Format& displayed() { return console::display().table ? table : listing; }

inline void relation(std::ostream& out, const Relation& shown, const Format& format = displayed()) {
    format.relation(out, shown);
}

inline void attribute(std::ostream& out, const Attribute& shown, const Format& format = displayed()) {
    format.attribute(out, shown);
}

}  // namespace render
