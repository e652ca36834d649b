#include "csv/StatementLines.h"

namespace csvconv {

bool isOneToken(std::string_view text) { return !text.empty() && findBlank(text) == std::string_view::npos; }

std::string createTableLine(const std::string& relation, const std::vector<ColumnDefinition>& columns) {
    std::string line = "CREATE TABLE " + relation + " (";
    std::string keys;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        line += i == 0 ? " " : " , ";
        line += columns[i].name + ' ' + columns[i].type.text();
        if (columns[i].key) keys += (keys.empty() ? " " : " , ") + columns[i].name;
    }
    line += " )";
    if (!keys.empty()) line += " PRIMARY KEY (" + keys + " )";
    return line + " ;\n";
}

InsertLines::InsertLines(const std::string& relation, const std::vector<ColumnDefinition>& columns) {
    std::string piece = "INSERT INTO " + relation + " VALUES FROM (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0 && !columns[i - 1].type.integer) piece += '"';
        piece += i == 0 ? " " : " , ";
        if (!columns[i].type.integer) piece += '"';
        pieces.push_back(std::move(piece));
        piece.clear();
    }
    if (!columns.empty() && !columns.back().type.integer) piece += '"';
    pieces.push_back(piece + " ) ;\n");
}

}  // namespace csvconv
