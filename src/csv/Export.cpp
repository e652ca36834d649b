// Relations of a database file into CSV.
#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <span>

#include "common/Bytes.h"
#include "csv/CellFormats.h"
#include "csv/Convert.h"
#include "csv/Output.h"
#include "csv/Replay.h"

namespace csvconv {

namespace {

// Writes CSV records: a field is quoted when it holds the delimiter, a double
// quote or a line break, which a table of the bytes tells at one look each.
class RecordWriter {
public:
    explicit RecordWriter(char delimiter) : delimiter(delimiter) {
        for (const char c : {delimiter, '"', '\n', '\r'})
            special[static_cast<unsigned char>(c)] = true;
    }

    // The most bytes the record of these fields takes: each field quoted,
    // with every byte a doubled quote.
    static std::size_t longest(const std::vector<std::string_view>& fields) {
        std::size_t bytes = 0;
        for (const std::string_view field : fields)
            bytes += 2 * field.size() + 3;
        return bytes + 1;
    }

    // Writes the record and its line feed at `at`, and returns its end.
    // REQUIRES: room for longest(fields) bytes.
    char* put(char* at, const std::vector<std::string_view>& fields) const {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) *at++ = delimiter;
            const std::string_view field = fields[i];
            // A lone empty field is quoted: an empty line would read as no record.
            if (!needsQuotes(field) && !(field.empty() && fields.size() == 1)) {
                at = putBytes(at, field);
                continue;
            }
            *at++ = '"';
            for (const char c : field) {
                if (c == '"') *at++ = '"';
                *at++ = c;
            }
            *at++ = '"';
        }
        *at++ = '\n';
        return at;
    }

private:
    bool needsQuotes(std::string_view field) const {
        for (const char c : field) {
            if (special[static_cast<unsigned char>(c)]) return true;
        }
        return false;
    }

    char delimiter;
    std::array<bool, 256> special{};
};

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

// How --date and --scale write an attribute's values back.
struct ColumnFormat {
    bool date = false;
    std::optional<int> places;
    bool changes() const { return date || places; }
};

// How export writes one relation: the options that change a column's values,
// looked up once per column. The cells are read a block of rows at a time.
class TableWriter {
public:
    TableWriter(const ExportOptions& options, std::string file, std::string relation)
        : options(options), file(std::move(file)), relation(std::move(relation)), records(options.delimiter) {}

    void write(const TableView& table, Output& out) {
        const std::size_t width = table.header.size();
        scratch.assign(width, std::string());
        formats.assign(width, ColumnFormat());
        std::vector<std::string_view> fields(width);
        for (std::size_t column = 0; column < width; ++column) {
            const std::string& name = table.header[column];
            formats[column].date = options.dates.contains(name);
            if (const auto scale = options.scales.find(name); scale != options.scales.end())
                formats[column].places = scale->second;
            fields[column] = named(name, scratch[column]);
        }
        writeRecord(fields, out);
        constexpr std::size_t blockRows = 1024;
        std::vector<std::string_view> block(width * blockRows);
        for (std::size_t first = 0; first < table.rows; first += blockRows) {
            const std::size_t count = std::min(blockRows, table.rows - first);
            for (std::size_t column = 0; column < width; ++column)
                table.cells(column, first, std::span(block.data() + column * blockRows, count));
            for (std::size_t row = 0; row < count; ++row) {
                for (std::size_t column = 0; column < width; ++column)
                    fields[column] = cell(table, block[column * blockRows + row], first + row, column);
                writeRecord(fields, out);
            }
        }
    }

private:
    void writeRecord(const std::vector<std::string_view>& fields, Output& out) const {
        char* const start = out.room(RecordWriter::longest(fields));
        out.wrote(static_cast<std::size_t>(records.put(start, fields) - start));
    }

    std::string_view named(std::string_view name, std::string& text) const {
        return options.replaceBlanks ? withBlanks(name, *options.replaceBlanks, text) : name;
    }

    std::string_view cell(const TableView& table, std::string_view value, std::size_t row, std::size_t column) {
        std::string& text = scratch[column];
        const ColumnFormat& format = formats[column];
        if (!format.changes()) return named(value, text);
        if (value == noValue) return {};
        const std::optional<std::string> written =
            format.places ? integerAsDecimal(value, *format.places) : integerAsDate(value);
        if (!written) {
            throw DataError(file, 0, 0,
                            "relation " + relation + ", row " + std::to_string(row + 1) + ", attribute " +
                                table.header[column] + ": the value " + std::string(value) +
                                (format.places ? " is not an integer, as --scale needs"
                                               : " is not a date written YYYYMMDD, as --date needs") +
                                "; without that option it is written as it is");
        }
        text = *written;
        return text;
    }

    const ExportOptions& options;
    std::string file;
    std::string relation;
    RecordWriter records;
    std::vector<ColumnFormat> formats;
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
    const std::size_t start = out.size();
    out.resize(start + RecordWriter::longest(fields));
    out.resize(static_cast<std::size_t>(RecordWriter(delimiter).put(out.data() + start, fields) - out.data()));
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
