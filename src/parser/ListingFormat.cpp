// The console's listing of a relation, the first format of the renderer.
#include "common/Interrupt.h"
#include "common/Messages.h"
#include "parser/Renderer.h"

namespace {

void listAttribute(std::ostream& out, const Attribute& attribute) {
    out << msg::attributeRule << attribute.getName() << '\n' << attribute.typeText() << "\n\n";
    for (std::size_t i = 0; i < attribute.rowCount(); ++i) {
        // A safe point: SHOW reports the interrupt after the display.
        if (i % 1024 == 0 && interruption::requested()) return;
        out << attribute.cell(i) << '\n';
    }
    out << msg::attributeRule;
}

void listRelation(std::ostream& out, const Relation& relation) {
    out << msg::relationRule << relation.getTableName() << '\n';
    for (const Attribute& attribute : relation.getAttributes()) {
        listAttribute(out, attribute);
        if (interruption::requested()) return;
    }
    out << msg::relationRule;
}

}  // namespace

namespace render {

const Format listing{listRelation, listAttribute};

}  // namespace render
