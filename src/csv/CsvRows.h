#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Reading CSV (RFC 4180) a record at a time, with the line on which each field
// begins, so that every message can say where the trouble is.
namespace csvconv {

// Input the converter cannot carry, or cannot read. Line and column are
// 1-based; 0 when they do not apply. The column is the field's number.
struct DataError : std::runtime_error {
    DataError(std::string file, std::size_t line, std::size_t column, const std::string& reason,
              std::string columnName = {})
        : std::runtime_error(reason),
          file(std::move(file)),
          line(line),
          column(column),
          columnName(std::move(columnName)) {}
    std::string file;
    std::size_t line;
    std::size_t column;
    std::string columnName;  // the header's name of the column, when known
};

// One record: its fields, and the line on which each of them begins.
struct Record {
    std::vector<std::string> fields;  // only the first `size` are this record's
    std::vector<std::size_t> lines;
    std::size_t size = 0;
    std::size_t line() const { return lines.front(); }
};

// Streams the records of a file to `onRecord`, in order, holding only the
// record being read. Quoted fields may hold the delimiter, doubled quotes and
// line breaks; records end with LF, CRLF or CR; a UTF-8 byte-order mark at the
// start is skipped; blank lines are skipped. Spaces are part of a field. Throws
// DataError for a file that cannot be read and for malformed CSV. The file
// "-" is standard input.
void readRecords(const std::string& file, char delimiter, const std::function<void(const Record&)>& onRecord);

// How messages name an input file: "-" is standard input.
std::string inputLabel(const std::string& file);

}  // namespace csvconv
