// CSV in and out for the web page, by reldb-csv's rules: a CSV file becomes a
// database file of CREATE TABLE and INSERT lines (reldb-csv import), and a
// relation of the session becomes CSV as reldb-csv export writes it.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "WebSession.h"
#include "csv/Convert.h"
#include "engine/DBEngine.h"

namespace {

// reldb-csv's message for refused data.
std::string describe(const csvconv::DataError& error) {
    std::string where = error.file;
    if (error.line > 0) where += ": line " + std::to_string(error.line);
    if (error.column > 0) where += ", column " + std::to_string(error.column);
    if (!error.columnName.empty()) where += " (" + error.columnName + ")";
    return "reldb-csv: " + where + ": " + error.what();
}

// What reldb-csv writes on standard error while it imports.
std::string warningsOf(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    return text;
}

}  // namespace

extern "C" {

// Imports the CSV file `csv` as the relation `relation` into the database
// file `database`, as `reldb-csv import -n relation -o database csv` does.
// The result is the warnings, or the message of the refusal; returns 1 when
// the database file was written, 0 when the input was refused.
EMSCRIPTEN_KEEPALIVE int reldb_csv_import(const char* csv, const char* relation, const char* database) {
    csvconv::ImportOptions options;
    options.files = {csv};
    options.names = {relation};
    options.output = database;
    std::FILE* warnings = std::tmpfile();
    int written = 0;
    try {
        csvconv::importCsv(options, warnings ? warnings : stderr);
        web::setResult(warnings ? warningsOf(warnings) : std::string());
        written = 1;
    } catch (const csvconv::UsageError& error) {
        web::setResult(std::string("reldb-csv: ") + error.what());
    } catch (const csvconv::DataError& error) {
        web::setResult(describe(error));
    } catch (const std::bad_alloc&) {
        web::setResult("reldb-csv: out of memory");
    }
    if (warnings) std::fclose(warnings);
    return written;
}

// The index-th relation of the catalogue as CSV: a header of attribute names,
// then the rows.
EMSCRIPTEN_KEEPALIVE void reldb_csv_export(std::size_t index) {
    const auto& relations = web::engine().catalogue();
    std::string csv;
    if (index < relations.size()) {
        const Relation& relation = relations[index];
        std::vector<std::string_view> fields;
        for (const Attribute& attribute : relation.getAttributes())
            fields.emplace_back(attribute.getName());
        csvconv::appendCsvRecord(csv, fields, ',');
        for (std::size_t row = 0; row < relation.rowCount(); ++row) {
            for (std::size_t column = 0; column < fields.size(); ++column) {
                const Attribute& attribute = relation.getAttributes()[column];
                fields[column] = row < attribute.rowCount() ? attribute.cell(row) : std::string_view();
            }
            csvconv::appendCsvRecord(csv, fields, ',');
        }
    }
    web::setResult(std::move(csv));
}

}  // extern "C"
