#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"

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

// The INSERT lines of one relation: INSERT INTO name VALUES FROM ( 1 , "x" ) ;
// and a line feed. The text around the values is put together once, so a row
// costs a copy of each value and of the text between them.
class InsertLines {
public:
    InsertLines(const std::string& relation, const std::vector<ColumnDefinition>& columns);

    // The bytes of the longest line, for values of at most so many bytes in
    // each column.
    std::size_t longest(const std::vector<std::size_t>& widestValues) const;

    // Writes the line of one row at `at`, taking its values in column order
    // from `nextValue()`, and returns its end. REQUIRES: room for the line;
    // no value holds white space; INTEGER values are not empty.
    template <class NextValue>
    char* put(char* at, NextValue&& nextValue) const {
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            at = putBytes(at, pieces[i]);
            at = putBytes(at, nextValue());
        }
        return putBytes(at, pieces.back());
    }

private:
    // The text before each value (with the quote that closes the one before
    // it), and after the last one.
    std::vector<std::string> pieces;
};

// Whether a text can be one token of a statement: not empty, no white space.
bool isOneToken(std::string_view text);

// Whether the console's tokenizer takes the byte as white space.
inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first white-space byte of the text as the console's tokenizer sees it.
std::size_t findBlank(std::string_view text);

}  // namespace csvconv
