// CSV files into a database file of CREATE TABLE and INSERT lines.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "csv/CellFormats.h"
#include "csv/Convert.h"
#include "csv/Output.h"
#include "csv/Spool.h"
#include "csv/StatementLines.h"

namespace csvconv {

namespace {

// Tokens that the statement readers take as punctuation wherever a name stands.
bool isPunctuation(std::string_view name) { return name == "(" || name == ")" || name == "," || name == ";"; }

// Why a name cannot stand as one token of a statement; empty when it can.
std::string nameProblem(std::string_view name) {
    if (name.empty()) return "is empty";
    if (findBlank(name) != std::string_view::npos) return "holds white space";
    if (isPunctuation(name)) return "is the punctuation token " + std::string(name);
    return {};
}

// A signed 32-bit integer written as an optional sign and digits. Past its
// leading zeros such an integer has at most ten digits, so the value is read
// in 64 bits without a check at each digit.
bool isInteger32(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    std::size_t i = negative || (!text.empty() && text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    while (i + 1 < text.size() && text[i] == '0')
        ++i;
    if (text.size() - i > 10) return false;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit > 9) return false;
        value = value * 10 + digit;
    }
    return value <= (negative ? 2147483648U : 2147483647U);
}

// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string blankName(char c) {
    switch (c) {
        case ' ':
            return "a blank";
        case '\t':
            return "a tab";
        case '\n':
        case '\r':
            return "a line break";
        default:
            return "a white-space character";
    }
}

constexpr const char* blankHint = "; --replace-space TEXT replaces each white-space character";

// What a column's cells have shown so far.
struct ColumnStats {
    bool allIntegers = true;
    std::size_t longest = 0;
};

// What the options say about a column, looked up once for all its cells.
struct ColumnRule {
    const TypeChoice* forced = nullptr;  // -t
    bool date = false;                   // --date
    std::optional<int> places;           // --scale
};

// One input file: the relation it becomes, and its checked cells.
struct Table {
    std::string file;
    std::string relation;
    std::vector<ColumnDefinition> columns;
    std::vector<ColumnStats> stats;
    std::vector<ColumnRule> rules;
    std::vector<std::size_t> widestValues;  // the bytes of each column's longest value stored
    std::size_t rows = 0;
    Spool cells;
    std::size_t padded = 0;        // rows that --pad filled
    std::size_t holdingText = 0;   // cells and names that held the --replace-space text already
    std::string firstHoldingText;  // where the first of them is
};

// Shows how far a long read has come, at most a few times a second.
class Progress {
public:
    Progress(bool shown, std::string label) : shown(shown), label(std::move(label)) {}
    ~Progress() {
        if (drawn) std::fputs("\r\x1b[K", stderr);
    }
    void row(std::size_t rows) {
        if (!shown || (rows & 0xFFFF) != 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(200)) return;
        last = now;
        drawn = true;
        std::fprintf(stderr, "\rreldb-csv: %s: %zu rows", label.c_str(), rows);
        std::fflush(stderr);
    }

private:
    bool shown;
    std::string label;
    bool drawn = false;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

class Importer {
public:
    explicit Importer(const ImportOptions& options) : options(options) {}

    void run(std::FILE* warnings) {
        checkOptions();
        for (std::size_t i = 0; i < options.files.size(); ++i)
            tables.push_back(scan(options.files[i], i, warnings));
        checkNamesUsed();
        Output out = options.output ? Output(*options.output) : Output();
        for (Table& table : tables)
            write(table, out);
        out.commit();
        out.rename();
    }

private:
    void checkOptions() const {
        if (options.files.empty()) throw UsageError("no CSV file given");
        if (options.names.size() > options.files.size()) throw UsageError("more names (-n) than CSV files");
        if (options.output && !options.output->ends_with(".txt"))
            throw UsageError("the database file " + *options.output +
                             " must end in .txt, since OPEN adds .txt to the name it is given");
        if (options.replaceBlanks && findBlank(*options.replaceBlanks) != std::string::npos)
            throw UsageError("the replacement for white space holds white space itself");
        for (const auto& [name, places] : options.scales) {
            if (options.dates.contains(name)) throw UsageError("the column " + name + " has both --date and --scale");
        }
        for (const auto& [name, type] : options.types) {
            if (options.dates.contains(name) || options.scales.contains(name))
                throw UsageError("the column " + name + " has a type from -t and a format from --date or --scale, " +
                                 "which makes it INTEGER");
        }
    }

    // Counts a cell or name that holds the --replace-space text before any
    // replacing: export --replace-space would turn it into a blank.
    void noteHeldText(Table& table, std::string_view text, std::size_t line, std::size_t column) const {
        if (!options.replaceBlanks || text.find(*options.replaceBlanks) == std::string_view::npos) return;
        if (table.holdingText++ == 0)
            table.firstHoldingText = "line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    // What the options say about the cells read, on the warnings stream.
    void warnAbout(const Table& table, std::FILE* warnings) const {
        if (table.padded > 0)
            std::fprintf(warnings,
                         "reldb-csv: warning: %s: %zu %s shorter than the header, filled with empty cells (--pad)\n",
                         table.file.c_str(), table.padded, table.padded == 1 ? "row was" : "rows were");
        if (table.holdingText > 0)
            std::fprintf(warnings,
                         "reldb-csv: warning: %s: %zu %s the text %s already (the first at %s), which export "
                         "--replace-space %s would turn into a blank\n",
                         table.file.c_str(), table.holdingText,
                         table.holdingText == 1 ? "cell or name holds" : "cells or names hold",
                         options.replaceBlanks->c_str(), table.firstHoldingText.c_str(),
                         options.replaceBlanks->c_str());
    }

    // The text with each white-space byte replaced, when the option asks for it.
    std::string_view replaced(std::string_view text, std::string& scratch) const {
        if (!options.replaceBlanks || findBlank(text) == std::string_view::npos) return text;
        scratch.clear();
        for (char c : text) {
            if (findBlank(std::string_view(&c, 1)) == 0)
                scratch += *options.replaceBlanks;
            else
                scratch += c;
        }
        return scratch;
    }

    std::string relationName(const std::string& file, std::size_t index) const {
        std::string name;
        if (index < options.names.size()) {
            name = options.names[index];
            if (const std::string problem = nameProblem(name); !problem.empty())
                throw UsageError("the relation name " + name + " given with -n " + problem);
        } else if (file == "-") {
            throw UsageError("standard input (-) has no file name to name its relation: give one with -n");
        } else {
            std::string scratch;
            name = replaced(std::filesystem::path(file).stem().string(), scratch);
            if (const std::string problem = nameProblem(name); !problem.empty())
                throw DataError(file, 0, 0,
                                "the relation name taken from the file name " + problem + "; give one with -n");
        }
        // INSERT adds its row to every relation of its name: two would share their rows.
        for (const Table& table : tables) {
            if (table.relation == name)
                throw DataError(
                    inputLabel(file), 0, 0,
                    "the relation name " + name + " is also that of " + table.file + "; give another with -n");
        }
        return name;
    }

    // Linear in the columns: each name is looked up once among the names
    // before it, and among the keys.
    void readHeader(Table& table, const Record& record, std::FILE* warnings) const {
        std::string scratch;
        std::unordered_map<std::string_view, std::size_t> firstColumn;
        firstColumn.reserve(record.size);
        const std::unordered_set<std::string_view> keys(options.keys.begin(), options.keys.end());
        table.columns.reserve(record.size);
        for (std::size_t i = 0; i < record.size; ++i) {
            std::string name(replaced(record.fields[i], scratch));
            if (const std::string problem = nameProblem(name); !problem.empty()) {
                throw DataError(table.file, record.lines[i], i + 1,
                                "the header name " + problem + ", and a name must be one token of a statement" +
                                    (findBlank(name) != std::string::npos ? blankHint : ""));
            }
            // The first column of the name is the one lookups by the name find.
            const bool key = keys.contains(name);
            table.columns.push_back(ColumnDefinition{std::move(name), {}, key});
            const auto [first, added] = firstColumn.try_emplace(table.columns.back().name, i);
            if (!added)
                std::fprintf(warnings,
                             "reldb-csv: warning: %s: line %zu, column %zu: the name %s is also that of column "
                             "%zu, which lookups by the name find\n",
                             table.file.c_str(), record.lines[i], i + 1, first->first.data(), first->second + 1);
        }
        table.stats.resize(record.size);
        table.widestValues.resize(record.size);
        for (const ColumnDefinition& column : table.columns) {
            ColumnRule& rule = table.rules.emplace_back();
            if (const auto forced = options.types.find(column.name); forced != options.types.end())
                rule.forced = &forced->second;
            rule.date = options.dates.contains(column.name);
            if (const auto scale = options.scales.find(column.name); scale != options.scales.end())
                rule.places = scale->second;
        }
    }

    void checkWidth(const Table& table, const Record& record) const {
        if (record.size == table.columns.size()) return;
        const bool shorter = record.size < table.columns.size();
        if (shorter && options.pad) return;
        const std::size_t column = std::min(record.size, table.columns.size()) + 1;
        throw DataError(table.file, record.line(), column,
                        "the row has " + std::to_string(record.size) + " fields, the header " +
                            std::to_string(table.columns.size()) +
                            (shorter ? "; --pad fills short rows with empty cells" : ""));
    }

    // Refuses the cell in column i of the record (an empty one when --pad
    // filled it).
    [[noreturn]] void fail(const Table& table, const Record& record, std::size_t i, const std::string& reason) const {
        const std::size_t line = i < record.size ? record.lines[i] : record.line();
        throw DataError(table.file, line, i + 1, reason, table.columns[i].name);
    }

    // The value a cell of a --date or --scale column is stored as.
    std::string formatted(const Table& table, const Record& record, std::size_t i, std::string_view cell) const {
        const ColumnRule& rule = table.rules[i];
        const std::string& name = table.columns[i].name;
        if (cell.empty()) return std::string(noValue);
        if (!rule.places) {
            if (auto value = dateAsInteger(cell)) return *value;
            fail(table, record, i, "the cell is not a date written YYYY-MM-DD, as --date " + name + " needs");
        }
        int places = 0;
        if (auto value = decimalAsInteger(cell, *rule.places, places)) return *value;
        if (places > 0)
            fail(table, record, i,
                 "the cell has " + std::to_string(places) + " decimal places; --scale " + name + "=" +
                     std::to_string(places) + " takes it");
        fail(table, record, i,
             "the cell is not a decimal number, or is past the 32-bit range of INTEGER once scaled, as --scale " +
                 name + "=" + std::to_string(*rule.places) + " needs");
    }

    // Which option would store a cell that is not a 32-bit integer as one.
    static std::string integerHint(const std::string& name, std::string_view cell) {
        if (dateAsInteger(cell)) return "; --date " + name + " stores ISO dates as INTEGER";
        int places = 0;
        if (!decimalAsInteger(cell, 0, places) && places > 0)
            return "; --scale " + name + "=" + std::to_string(places) + " stores it as an INTEGER";
        return {};
    }

    // Checks the cell (an empty one when --pad filled it) and returns the value
    // to store, which may live in `stored`. A cell's characters are counted
    // only when its bytes could make it the longest, and it is read as an
    // integer only while its column may still be one; what refuses a cell is
    // out of this path, which every cell takes.
    std::string_view checkCell(Table& table, const Record& record, std::size_t i, std::string_view cell,
                               std::string& stored) const {
        if (findBlank(cell) != std::string_view::npos) refuseBlank(table, record, i, cell);
        const ColumnRule& rule = table.rules[i];
        if (rule.date || rule.places) {
            stored = formatted(table, record, i, cell);
            return stored;
        }
        ColumnStats& stats = table.stats[i];
        const bool integer = (stats.allIntegers || rule.forced) && isInteger32(cell);
        stats.allIntegers = stats.allIntegers && integer;
        if (cell.size() > stats.longest) stats.longest = std::max(stats.longest, characters(cell));
        if (rule.forced) checkForcedType(table, record, i, cell, integer);
        return cell;
    }

    [[noreturn]] void refuseBlank(const Table& table, const Record& record, std::size_t i,
                                  std::string_view cell) const {
        fail(table, record, i,
             "the cell holds " + blankName(cell[findBlank(cell)]) + ", which a statement cannot carry" + blankHint);
    }

    // Refuses a cell that the type from -t cannot hold.
    void checkForcedType(const Table& table, const Record& record, std::size_t i, std::string_view cell,
                         bool integer) const {
        const TypeChoice& forced = *table.rules[i].forced;
        if (forced.integer && !integer)
            fail(table, record, i,
                 cell.empty() ? "the cell is empty, and an INTEGER value cannot be"
                              : "the cell is not a 32-bit integer, as the type INTEGER needs" +
                                    integerHint(table.columns[i].name, cell));
        if (forced.length && cell.size() > static_cast<std::size_t>(*forced.length) &&
            characters(cell) > static_cast<std::size_t>(*forced.length))
            fail(table, record, i, "the cell is longer than VARCHAR(" + std::to_string(*forced.length) + ")");
    }

    Table scan(const std::string& file, std::size_t index, std::FILE* warnings) const {
        Table table{inputLabel(file), relationName(file, index), {}, {}, {}, {}, 0, Spool(), 0, 0, {}};
        bool header = true;
        std::string scratch;
        std::string stored;
        Progress progress(options.progress, table.file + ": checking");
        readRecords(file, options.delimiter, [&](const Record& record) {
            for (std::size_t i = 0; options.replaceBlanks && i < record.size; ++i)
                noteHeldText(table, record.fields[i], record.lines[i], i + 1);
            if (header) {
                readHeader(table, record, warnings);
                header = false;
                return;
            }
            checkWidth(table, record);
            table.padded += record.size < table.columns.size();
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                const std::string_view cell = i >= record.size        ? std::string_view()
                                              : options.replaceBlanks ? replaced(record.fields[i], scratch)
                                                                      : std::string_view(record.fields[i]);
                const std::string_view value = checkCell(table, record, i, cell, stored);
                table.widestValues[i] = std::max(table.widestValues[i], value.size());
                table.cells.put(value);
            }
            progress.row(++table.rows);
        });
        if (header) throw DataError(table.file, 0, 0, "has no header row, and the header names the columns");
        warnAbout(table, warnings);
        table.cells.rewind();
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            ColumnType& type = table.columns[i].type;
            const auto forced = options.types.find(table.columns[i].name);
            if (options.dates.contains(table.columns[i].name) || options.scales.contains(table.columns[i].name)) {
                type.integer = true;
            } else if (forced != options.types.end()) {
                type.integer = forced->second.integer;
                type.length = forced->second.length.value_or(0);
            } else {
                type.integer = table.rows > 0 && table.stats[i].allIntegers;
            }
            // A length the data shows, at least 1; lengths past 32 bits cannot be read back.
            if (!type.integer && !(forced != options.types.end() && forced->second.length))
                type.length = static_cast<int>(std::clamp<std::size_t>(table.stats[i].longest, 1, 2147483647));
        }
        return table;
    }

    // Every -t and -k must name a column of some file.
    void checkNamesUsed() const {
        std::set<std::string> names;
        for (const Table& table : tables) {
            for (const ColumnDefinition& column : table.columns)
                names.insert(column.name);
        }
        for (const auto& [name, type] : options.types) {
            if (!names.contains(name)) throw UsageError("the type is given for " + name + ", which no file has");
        }
        for (const std::string& key : options.keys) {
            if (!names.contains(key)) throw UsageError("the key " + key + " is a column of no file");
        }
        for (const std::string& date : options.dates) {
            if (!names.contains(date)) throw UsageError("--date names " + date + ", which no file has");
        }
        for (const auto& [name, places] : options.scales) {
            if (!names.contains(name)) throw UsageError("--scale names " + name + ", which no file has");
        }
    }

    void write(Table& table, Output& out) const {
        out.write(createTableLine(table.relation, table.columns));
        const InsertLines lines(table.relation, table.columns);
        const std::size_t longest = lines.longest(table.widestValues);
        const auto nextCell = [&table] { return table.cells.next(); };
        Progress progress(options.progress, table.file + ": writing");
        for (std::size_t row = 0; row < table.rows; ++row) {
            char* const start = out.room(longest);
            out.wrote(static_cast<std::size_t>(lines.put(start, nextCell) - start));
            progress.row(row + 1);
        }
    }

    const ImportOptions& options;
    std::vector<Table> tables;
};

}  // namespace

std::optional<TypeChoice> parseTypeChoice(const std::string& text) {
    if (text == "INTEGER") return TypeChoice{true, std::nullopt};
    if (text == "VARCHAR") return TypeChoice{false, std::nullopt};
    if (!text.starts_with("VARCHAR(") || !text.ends_with(")")) return std::nullopt;
    const std::string digits = text.substr(8, text.size() - 9);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long long length = std::stoll(digits);
    if (length < 1 || length > 2147483647LL) return std::nullopt;
    return TypeChoice{false, static_cast<int>(length)};
}

std::optional<char> parseDelimiter(const std::string& text) {
    if (text == "tab" || text == "\\t") return '\t';
    if (text == "comma") return ',';
    if (text == "semicolon") return ';';
    if (text.size() != 1 || text[0] == '"' || text[0] == '\n' || text[0] == '\r') return std::nullopt;
    return text[0];
}

void importCsv(const ImportOptions& options, std::FILE* warnings) { Importer(options).run(warnings); }

}  // namespace csvconv
