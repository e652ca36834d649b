// Rows in a box, as database shells show them: the relation's name, a header
// of attribute names and types, one line per row, and the row count. Columns
// are as wide as their widest text in characters (UTF-8 code points, not
// bytes); INTEGER columns are aligned right, others left. An empty relation
// shows its header and "(0 rows)".
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/Interrupt.h"
#include "parser/Renderer.h"

namespace {

std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A checked stop every so many rows: the display ends early at an interrupt.
constexpr std::size_t rowsBetweenChecks = 1024;

class Box {
public:
    explicit Box(const std::vector<const Attribute*>& columns) : columns(columns) {
        for (const Attribute* column : columns) {
            std::size_t width = std::max(characters(column->getName()), characters(column->typeText()));
            for (std::size_t row = 0; row < column->rowCount(); ++row) {
                if (row % rowsBetweenChecks == 0 && interruption::requested()) break;
                width = std::max(width, characters(column->cell(row)));
            }
            widths.push_back(width);
        }
    }

    void write(std::ostream& out, std::size_t rows) const {
        rule(out);
        line(
            out, [](const Attribute& column, std::size_t) { return std::string(column.getName()); }, false);
        line(
            out, [](const Attribute& column, std::size_t) { return column.typeText(); }, false);
        rule(out);
        for (std::size_t row = 0; row < rows; ++row) {
            if (row % rowsBetweenChecks == 0 && interruption::requested()) return;
            line(
                out,
                [](const Attribute& column, std::size_t at) {
                    return at < column.rowCount() ? std::string(column.cell(at)) : std::string();
                },
                true, row);
        }
        if (rows > 0) rule(out);
    }

private:
    void rule(std::ostream& out) const {
        for (const std::size_t width : widths)
            out << '+' << std::string(width + 2, '-');
        out << "+\n";
    }

    template <typename Text>
    void line(std::ostream& out, Text text, bool aligned, std::size_t row = 0) const {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string shown = text(*columns[i], row);
            const std::string padding(widths[i] - characters(shown), ' ');
            const bool right = aligned && columns[i]->getType() == "INTEGER";
            out << "| " << (right ? padding + shown : shown + padding) << ' ';
        }
        out << "|\n";
    }

    const std::vector<const Attribute*>& columns;
    std::vector<std::size_t> widths;
};

void rowCount(std::ostream& out, std::size_t rows) { out << '(' << rows << (rows == 1 ? " row)\n" : " rows)\n"); }

void boxRelation(std::ostream& out, const Relation& relation) {
    out << relation.getTableName() << '\n';
    std::vector<const Attribute*> columns;
    for (const Attribute& attribute : relation.getAttributes())
        columns.push_back(&attribute);
    const std::size_t rows = relation.rowCount();
    if (!columns.empty()) Box(columns).write(out, rows);
    rowCount(out, rows);
}

void boxAttribute(std::ostream& out, const Attribute& attribute) {
    const std::vector<const Attribute*> columns{&attribute};
    Box(columns).write(out, attribute.rowCount());
    rowCount(out, attribute.rowCount());
}

}  // namespace

namespace render {

const Format table{boxRelation, boxAttribute};

}  // namespace render
