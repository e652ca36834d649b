// libFuzzer target for reldb-csv's reading and type inference: the input is
// the bytes of a CSV file (after one byte that picks the options: the
// delimiter, whether white space is replaced, and a key column). reldb-csv
// either refuses it with a DataError, or writes a database file, which is then
// replayed as export replays it. A database that import wrote must replay
// without a stop, and give back the file's header and cells exactly (with
// each white-space byte replaced when that was asked for); anything else is a
// finding.
//
// Everything happens in a private scratch folder, emptied before each input.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FuzzSupport.h"
#include "common/Memory.h"
#include "csv/Convert.h"
#include "csv/CsvRows.h"
#include "csv/Replay.h"

namespace {

namespace fs = std::filesystem;

std::FILE* warnings = nullptr;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "csv_fuzzer: %s\n", what);
    std::abort();
}

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string replaced(const std::string& text, const std::string& replacement) {
    std::string out;
    for (char c : text) {
        if (isBlank(c))
            out += replacement;
        else
            out += c;
    }
    return out;
}

// The records of the file as reldb-csv reads them, with white space replaced.
std::vector<std::vector<std::string>> recordsOf(const std::string& file, char delimiter,
                                                const std::string* replacement) {
    std::vector<std::vector<std::string>> records;
    csvconv::readRecords(file, delimiter, [&](const csvconv::Record& record) {
        std::vector<std::string> fields(record.fields.begin(),
                                        record.fields.begin() + static_cast<std::ptrdiff_t>(record.size));
        if (replacement) {
            for (std::string& field : fields)
                field = replaced(field, *replacement);
        }
        records.push_back(std::move(fields));
    });
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::absolutePaths(argc, argv);
    fuzzsupport::enterScratchFolder("reldb-csv-fuzz");
    warnings = std::fopen("/dev/null", "w");
    // A replay of a small file builds small relations; the ceiling keeps a
    // mistake from taking the machine's memory.
    memory::setCeiling(std::size_t{64} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzzsupport::emptyScratchFolder();
    const std::uint8_t choice = data[0];
    static constexpr char delimiters[] = {',', ';', '\t', '|'};
    csvconv::ImportOptions options;
    options.delimiter = delimiters[choice & 3];
    if ((choice & 4) != 0) options.replaceBlanks = "_";
    options.files = {"t.csv"};
    options.output = "db.txt";
    {
        std::ofstream out("t.csv", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    // A key column, named by the header's first field, when asked and when there is one.
    std::vector<std::vector<std::string>> records;
    try {
        records = recordsOf("t.csv", options.delimiter, options.replaceBlanks ? &*options.replaceBlanks : nullptr);
    } catch (const csvconv::DataError&) {
    }
    if ((choice & 8) != 0 && !records.empty() && !records.front().empty()) options.keys = {records.front().front()};
    try {
        csvconv::importCsv(options, warnings);
    } catch (const csvconv::DataError&) {
        return 0;  // refused
    } catch (const csvconv::UsageError&) {
        return 0;  // a key that names no column, say
    }
    if (records.empty()) finding("import wrote a database from a file that reads as no records");

    // The database replays as export replays it, to the same header and cells.
    try {
        const csvconv::ReplayedDatabase database("db.txt");
        if (!database.has("t")) finding("the replayed database has no relation t");
        const csvconv::TableView table = database.table("t");
        if (table.header != records.front()) finding("the replayed header differs from the file's");
        if (table.rows != records.size() - 1) finding("the replayed rows are not the file's");
        for (std::size_t row = 0; row < table.rows; ++row) {
            for (std::size_t column = 0; column < table.header.size(); ++column) {
                if (table.cell(row, column) != records[row + 1][column])
                    finding("a replayed cell differs from the file's");
            }
        }
    } catch (const csvconv::DataError&) {
        finding("the database that import wrote does not replay");
    }
    return 0;
}
