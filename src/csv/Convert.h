#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "csv/CsvRows.h"

// The two directions of the converter: CSV files into a database file of
// statement lines, and relations of a database back into CSV.
namespace csvconv {

// A wrong command line: an option that names nothing, or values that clash.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A column type given by hand: INTEGER, VARCHAR(n), or VARCHAR with the length
// taken from the data.
struct TypeChoice {
    bool integer = false;
    std::optional<int> length;
};
// Reads INTEGER, VARCHAR or VARCHAR(n); null for anything else.
std::optional<TypeChoice> parseTypeChoice(const std::string& text);
// Reads a delimiter: one character, or the words tab, comma, semicolon.
std::optional<char> parseDelimiter(const std::string& text);

struct ImportOptions {
    std::vector<std::string> files;
    std::vector<std::string> names;  // the i-th names the relation of the i-th file
    char delimiter = ',';
    std::map<std::string, TypeChoice> types;   // by column name, in every file
    std::vector<std::string> keys;             // primary-key columns, in every file
    std::optional<std::string> replaceBlanks;  // text that replaces each white-space byte
    std::optional<std::string> output;         // database file; standard output when empty
    bool progress = false;                     // a progress line on standard error
    bool pad = false;                          // rows shorter than the header get empty cells
    std::set<std::string> dates;               // columns of ISO dates, stored as INTEGER YYYYMMDD
    std::map<std::string, int> scales;         // columns of decimals, stored as INTEGER with so many places
};

// Reads every file once to check it and find its types, then again to write
// the database: one CREATE TABLE line per file and one INSERT line per row.
// Nothing is written when anything is refused. Warnings go to `warnings`.
void importCsv(const ImportOptions& options, std::FILE* warnings);

struct ExportOptions {
    std::string database;
    std::vector<std::string> relations;  // none: every relation
    std::optional<std::string> folder;   // one NAME.csv per relation; standard output when empty
    char delimiter = ',';
    std::set<std::string> dates;               // INTEGER YYYYMMDD columns written as ISO dates
    std::map<std::string, int> scales;         // INTEGER columns written as decimals with so many places
    std::optional<std::string> replaceBlanks;  // text written back as a blank, in cells and names
};

// Replays the database as the console's OPEN does and writes the relations as
// CSV: a header of attribute names, then the rows.
void exportCsv(const ExportOptions& options);

// Appends one CSV record, quoting the fields that need it, and a line feed.
void appendCsvRecord(std::string& out, const std::vector<std::string_view>& fields, char delimiter);

}  // namespace csvconv
