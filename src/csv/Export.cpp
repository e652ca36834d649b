// Relations of a database file into CSV.
#include <filesystem>
#include <memory>
#include <set>

#include "csv/CellFormats.h"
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

// The text with each occurrence of `from` (not empty) replaced by a blank.
std::string_view withBlanks(std::string_view text, const std::string& from, std::string& scratch) {
    std::size_t at = text.find(from);
    if (at == std::string_view::npos) return text;
    scratch.clear();
    std::size_t done = 0;
    for (; at != std::string_view::npos; at = text.find(from, done)) {
        scratch.append(text.substr(done, at - done));
        scratch += ' ';
        done = at + from.size();
    }
    scratch.append(text.substr(done));
    return scratch;
}

// How export writes one relation: the options that change a column's values.
class TableWriter {
public:
    TableWriter(const ExportOptions& options, std::string file, std::string relation)
        : options(options), file(std::move(file)), relation(std::move(relation)) {}

    void write(const TableView& table, Output& out) {
        const std::size_t width = table.header.size();
        scratch.assign(width, std::string());
        std::vector<std::string_view> fields(width);
        for (std::size_t column = 0; column < width; ++column)
            fields[column] = named(table.header[column], scratch[column]);
        std::string line;
        appendCsvRecord(line, fields, options.delimiter);
        out.write(line);
        for (std::size_t row = 0; row < table.rows; ++row) {
            for (std::size_t column = 0; column < width; ++column)
                fields[column] = cell(table, row, column);
            line.clear();
            appendCsvRecord(line, fields, options.delimiter);
            out.write(line);
        }
    }

private:
    std::string_view named(std::string_view name, std::string& text) const {
        return options.replaceBlanks ? withBlanks(name, *options.replaceBlanks, text) : name;
    }

    std::string_view cell(const TableView& table, std::size_t row, std::size_t column) {
        const std::string_view value = table.cell(row, column);
        const std::string& name = table.header[column];
        std::string& text = scratch[column];
        const auto scale = options.scales.find(name);
        if (!options.dates.contains(name) && scale == options.scales.end()) return named(value, text);
        if (value == noValue) return {};
        const std::optional<std::string> written =
            scale == options.scales.end() ? integerAsDate(value) : integerAsDecimal(value, scale->second);
        if (!written) {
            throw DataError(file, 0, 0,
                            "relation " + relation + ", row " + std::to_string(row + 1) + ", attribute " + name +
                                ": the value " + std::string(value) +
                                (scale == options.scales.end() ? " is not a date written YYYYMMDD, as --date needs"
                                                               : " is not an integer, as --scale needs") +
                                "; without that option it is written as it is");
        }
        text = *written;
        return text;
    }

    const ExportOptions& options;
    std::string file;
    std::string relation;
    std::vector<std::string> scratch;  // one text per column for the values that change
};

// Every --date and --scale must name an attribute of a relation written.
void checkFormatNames(const ExportOptions& options, const ReplayedDatabase& database,
                      const std::vector<std::string>& names) {
    std::set<std::string> attributes;
    for (const std::string& name : names) {
        const TableView table = database.table(name);
        attributes.insert(table.header.begin(), table.header.end());
    }
    for (const std::string& date : options.dates) {
        if (!attributes.contains(date)) throw UsageError("--date names " + date + ", which no relation written has");
    }
    for (const auto& [scale, places] : options.scales) {
        if (!attributes.contains(scale)) throw UsageError("--scale names " + scale + ", which no relation written has");
        if (options.dates.contains(scale)) throw UsageError("the attribute " + scale + " has both --date and --scale");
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
    if (options.replaceBlanks && options.replaceBlanks->empty())
        throw UsageError("the text that --replace-space writes as a blank is empty");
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
    checkFormatNames(options, database, names);
    if (!options.folder) {
        Output out;
        TableWriter(options, file, names.front()).write(database.table(names.front()), out);
        out.commit();
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(*options.folder, error);
    // Every file is written in full before any is renamed into place.
    std::vector<std::unique_ptr<Output>> outputs;
    for (const std::string& name : names) {
        auto out = std::make_unique<Output>((std::filesystem::path(*options.folder) / (name + ".csv")).string());
        TableWriter(options, file, name).write(database.table(name), *out);
        out->commit();
        outputs.push_back(std::move(out));
    }
    for (const auto& out : outputs)
        out->rename();
}

}  // namespace csvconv
