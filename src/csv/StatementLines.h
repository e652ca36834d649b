#pragma once

#include <string>
#include <string_view>
#include <vector>

// The statement lines of a database file, written as the console reads them:
// every token stands between blanks, an INTEGER value is written bare and any
// other value in double quotes (a quoted value runs to the token's last quote,
// so quotes inside it need no escape).
namespace csvconv {

struct ColumnType {
    bool integer = false;
    int length = 0;  // VARCHAR only
    std::string text() const { return integer ? "INTEGER" : "VARCHAR(" + std::to_string(length) + ")"; }
};

struct ColumnDefinition {
    std::string name;
    ColumnType type;
    bool key = false;
};

// CREATE TABLE name ( a INTEGER , b VARCHAR(8) ) [PRIMARY KEY ( a )] ; and a line feed.
std::string createTableLine(const std::string& relation, const std::vector<ColumnDefinition>& columns);

// Appends INSERT INTO name VALUES FROM ( 1 , "x" ) ; and a line feed. REQUIRES:
// one value per column, none holding white space, INTEGER values not empty.
void appendInsertLine(std::string& out, const std::string& relation, const std::vector<ColumnDefinition>& columns,
                      const std::vector<std::string>& values);

// Whether a text can be one token of a statement: not empty, no white space.
bool isOneToken(std::string_view text);
// The first white-space byte of the text as the console's tokenizer sees it.
std::size_t findBlank(std::string_view text);

}  // namespace csvconv
