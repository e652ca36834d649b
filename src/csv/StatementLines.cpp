#include "csv/StatementLines.h"

namespace csvconv {

namespace {
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::size_t findBlank(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isBlank(text[i])) return i;
    }
    return std::string_view::npos;
}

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

void appendInsertLine(std::string& out, const std::string& relation, const std::vector<ColumnDefinition>& columns,
                      const std::vector<std::string>& values) {
    out += "INSERT INTO ";
    out += relation;
    out += " VALUES FROM (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        out += i == 0 ? " " : " , ";
        if (columns[i].type.integer) {
            out += values[i];
        } else {
            out += '"';
            out += values[i];
            out += '"';
        }
    }
    out += " ) ;\n";
}

}  // namespace csvconv
