// The CSV records of a file for the WebAssembly build, where libcsv is not at
// hand: the page's CSV parser (csv-parse, in JavaScript) reads the file from
// the module's file system, with the line on which each field begins, and
// hands the records over in one buffer. Everything else of the conversion is
// reldb-csv's own code.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "csv/CsvRows.h"

// The JavaScript side (reldb-api.js): the records as
//   u32 records, then per record u32 fields, then per field u32 line, u32 length, bytes
// (little-endian), allocated with malloc; or null, with problem[0] 1 for a
// misplaced quote or 2 for a quoted field not closed, problem[1] the line and
// problem[2] the column.
// NOLINTNEXTLINE
EM_JS(unsigned char*, parseCsvFile, (const char* path, int delimiter, std::uint32_t* problem),
      { return Module.reldbParseCsv(UTF8ToString(path), delimiter, problem); });

namespace csvconv {

namespace {

std::uint32_t readWord(const unsigned char*& at) {
    std::uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    at += sizeof word;
    return word;
}

struct Free {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

}  // namespace

std::string inputLabel(const std::string& file) { return file == "-" ? "standard input" : file; }

void readRecords(const std::string& name, char delimiter, const std::function<void(const Record&)>& onRecord) {
    const std::string file = inputLabel(name);
    if (std::FILE* probe = std::fopen(name.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        throw DataError(file, 0, 0, std::string("cannot be read: ") + std::strerror(errno));
    }
    std::uint32_t problem[3] = {0, 0, 0};
    const std::unique_ptr<unsigned char, Free> parsed(parseCsvFile(name.c_str(), delimiter, problem));
    if (!parsed) {
        if (problem[0] == 2)
            throw DataError(file, problem[1], problem[2], "malformed CSV: a quoted field is not closed");
        throw DataError(file, problem[1], problem[2],
                        "malformed CSV: a double quote inside an unquoted field, or text after a closing quote");
    }
    const unsigned char* at = parsed.get();
    Record record;
    for (std::uint32_t records = readWord(at); records > 0; --records) {
        record.size = readWord(at);
        record.fields.resize(std::max(record.fields.size(), record.size));
        record.lines.resize(record.fields.size());
        for (std::size_t i = 0; i < record.size; ++i) {
            record.lines[i] = readWord(at);
            const std::uint32_t length = readWord(at);
            record.fields[i].assign(reinterpret_cast<const char*>(at), length);
            at += length;
        }
        if (record.size > 0) onRecord(record);
    }
}

}  // namespace csvconv
