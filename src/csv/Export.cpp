// Relations of a database file into CSV.
#include <filesystem>
#include <memory>
#include <set>

#include "csv/Convert.h"
#include "csv/Output.h"
#include "csv/Replay.h"

namespace csvconv {

namespace {

bool needsQuotes(std::string_view field, char delimiter) {
    for (char c : field) {
        if (c == delimiter || c == '"' || c == '\n' || c == '\r') return true;
    }
    return false;
}

void writeTable(const TableView& table, Output& out, char delimiter) {
    std::string line;
    std::vector<std::string_view> fields(table.header.begin(), table.header.end());
    appendCsvRecord(line, fields, delimiter);
    out.write(line);
    for (std::size_t row = 0; row < table.rows; ++row) {
        for (std::size_t column = 0; column < fields.size(); ++column)
            fields[column] = table.cell(row, column);
        line.clear();
        appendCsvRecord(line, fields, delimiter);
        out.write(line);
    }
}

// A database file named with or without its .txt.
std::string databaseFile(const std::string& name) {
    if (name.ends_with(".txt")) return name;
    std::error_code error;
    if (std::filesystem::exists(name + ".txt", error)) return name + ".txt";
    throw UsageError("the database file " + name + " does not end in .txt, and OPEN reads only such files");
}

}  // namespace

void appendCsvRecord(std::string& out, const std::vector<std::string_view>& fields, char delimiter) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += delimiter;
        const std::string_view field = fields[i];
        // A lone empty field is quoted: an empty line would read as no record.
        if (!needsQuotes(field, delimiter) && !(field.empty() && fields.size() == 1)) {
            out += field;
            continue;
        }
        out += '"';
        for (char c : field) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += '\n';
}

void exportCsv(const ExportOptions& options) {
    if (!options.folder && options.relations.size() != 1)
        throw UsageError("several relations, or all of them, need -o DIR: one NAME.csv each");
    const std::string file = databaseFile(options.database);
    const ReplayedDatabase database(file);
    // Each relation once, in the order asked.
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string& name : options.relations.empty() ? database.relationNames() : options.relations) {
        if (seen.insert(name).second) names.push_back(name);
    }
    for (const std::string& name : names) {
        if (!database.has(name)) throw DataError(file, 0, 0, "holds no relation named " + name);
        if (options.folder && (name.find('/') != std::string::npos || name.find('\0') != std::string::npos))
            throw DataError(file, 0, 0, "the relation name " + name + " cannot be a file name");
    }
    if (!options.folder) {
        Output out;
        writeTable(database.table(names.front()), out, options.delimiter);
        out.commit();
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(*options.folder, error);
    // Every file is written in full before any is renamed into place.
    std::vector<std::unique_ptr<Output>> outputs;
    for (const std::string& name : names) {
        auto out = std::make_unique<Output>((std::filesystem::path(*options.folder) / (name + ".csv")).string());
        writeTable(database.table(name), *out, options.delimiter);
        out->commit();
        outputs.push_back(std::move(out));
    }
    for (const auto& out : outputs)
        out->rename();
}

}  // namespace csvconv
