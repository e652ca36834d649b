// reldb-csv: CSV files into databases that reldb opens, and relations back into CSV.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "csv/Convert.h"

namespace {

// Status 1 covers a DataError and running out of memory. Status 2 covers a command line that CLI11
// or the checks after it refuse, so a script can tell bad input from a bad call.
constexpr int dataError = 1;
constexpr int usageError = 2;

// Throws UsageError for a text that parseDelimiter turns down, so it has to be called inside the
// second try block of main, which catches that.
char delimiterOf(const std::string& text) {
    const auto delimiter = csvconv::parseDelimiter(text);
    if (!delimiter) throw csvconv::UsageError("the delimiter " + text + " is not one character (or tab, semicolon)");
    return *delimiter;
}

// Splits each entry at its last equals sign, so a column name may itself contain one: a=b=INTEGER
// sets the type of column a=b. When a column is given twice, the later entry replaces the earlier
// one.
void addTypes(csvconv::ImportOptions& options, const std::vector<std::string>& given) {
    for (const std::string& entry : given) {
        const std::size_t equals = entry.rfind('=');
        // An entry without an equals sign gets no type and so ends in the same error as an unknown
        // type name.
        const auto type =
            equals == std::string::npos ? std::nullopt : csvconv::parseTypeChoice(entry.substr(equals + 1));
        if (!type)
            throw csvconv::UsageError("the type " + entry +
                                      " is not COLUMN=INTEGER, COLUMN=VARCHAR or COLUMN=VARCHAR(N)");
        options.types[entry.substr(0, equals)] = *type;
    }
}

// COLUMN=N for --scale: the places, 0 to 9 (a 32-bit INTEGER holds ten digits).
void addScales(std::map<std::string, int>& scales, const std::vector<std::string>& given) {
    for (const std::string& entry : given) {
        const std::size_t equals = entry.rfind('=');
        const std::string places = equals == std::string::npos ? "" : entry.substr(equals + 1);
        // The length is tested before places[0] is read, so an entry without an equals sign, whose
        // places are empty, is refused here too. Exactly one digit passes: price=2 is taken,
        // price=10 and price=-1 are not.
        if (equals == 0 || places.size() != 1 || places[0] < '0' || places[0] > '9')
            throw csvconv::UsageError("the scale " + entry + " is not COLUMN=N with N from 0 to 9");
        scales[entry.substr(0, equals)] = places[0] - '0';
    }
}

void report(const csvconv::DataError& error) {
    std::string where = error.file;
    if (error.line > 0) where += ": line " + std::to_string(error.line);
    if (error.column > 0) where += ", column " + std::to_string(error.column);
    if (!error.columnName.empty()) where += " (" + error.columnName + ")";
    std::fprintf(stderr, "reldb-csv: %s: %s\n", where.c_str(), error.what());
}

}  // namespace

// Declares both subcommands, parses the arguments, then converts the texts that CLI11 only
// collected and runs the chosen subcommand. Failures arrive as exceptions and become the exit
// status here.
int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A closed pipe fails the write, which is reported, instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    CLI::App app{"reldb-csv: turns CSV files into databases that reldb opens, and relations back into CSV.",
                 "reldb-csv"};
    app.set_version_flag("--version", "reldb-csv " RELDB_VERSION);
    // Exactly one subcommand must be given, which is why the branch below that is not import can
    // only be export.
    app.require_subcommand(1);

    // CLI11 keeps references to these variables and fills them during parse, so they must stay
    // alive and in place until then.
    csvconv::ImportOptions in;
    std::string inDelimiter = ",";
    // The repeatable options take one value per flag (allow_extra_args(false)). Without that, a
    // vector option would go on and take the file names after it: in "-t a=INTEGER x.csv", x.csv
    // has to remain a file.
    std::vector<std::string> types;
    CLI::App* import = app.add_subcommand("import", "Write CSV files as a database file of statement lines.");
    import->add_option("files", in.files, "CSV files, one relation each, named after the file")->required();
    import->add_option("-o,--output", in.output,
                       "the database file (NAME.txt; OPEN NAME ; reads it); "
                       "standard output when not given");
    import->add_option("-n,--name", in.names, "the relation name of the next file, in order (repeatable)")
        ->allow_extra_args(false);
    import
        ->add_option("-t,--type", types,
                     "COLUMN=INTEGER, COLUMN=VARCHAR or COLUMN=VARCHAR(N): the type of "
                     "that column instead of the inferred one (repeatable)")
        ->allow_extra_args(false);
    import->add_option("-k,--key", in.keys, "a primary-key column (repeatable)")->allow_extra_args(false);
    import->add_option("-d,--delimiter", inDelimiter,
                       "the field delimiter: one character, or tab, semicolon "
                       "(default: comma)");
    import->add_option("-r,--replace-space", in.replaceBlanks,
                       "replace each white-space character in cells and names with TEXT, instead of refusing");
    import->add_flag("--pad", in.pad, "fill rows shorter than the header with empty cells, instead of refusing");
    std::vector<std::string> inDates;
    import
        ->add_option("--date", inDates,
                     "COLUMN holds ISO dates (YYYY-MM-DD), stored as INTEGER YYYYMMDD so that they order; "
                     "an empty cell is stored as - (repeatable)")
        ->allow_extra_args(false);
    std::vector<std::string> inScales;
    import
        ->add_option("--scale", inScales,
                     "COLUMN=N: COLUMN holds decimals with at most N places, stored as INTEGER times 10^N "
                     "(9.75 with N=2 as 975); an empty cell is stored as - (repeatable)")
        ->allow_extra_args(false);

    csvconv::ExportOptions out;
    // Export has flags of the same names as import, but they fill variables of their own, so the
    // defaults and values of one subcommand never reach the other.
    std::string outDelimiter = ",";
    CLI::App* exportCommand = app.add_subcommand("export", "Write relations of a database file as CSV.");
    exportCommand->add_option("database", out.database, "the database file (NAME.txt)")->required();
    exportCommand->add_option("relations", out.relations, "the relations to write (default: every relation)");
    exportCommand->add_option("-o,--output", out.folder,
                              "a folder for one NAME.csv per relation; "
                              "standard output when not given");
    exportCommand->add_option("-d,--delimiter", outDelimiter, "the field delimiter (default: comma)");
    std::vector<std::string> outDates;
    exportCommand
        ->add_option("--date", outDates, "write the INTEGER YYYYMMDD values of COLUMN as YYYY-MM-DD (repeatable)")
        ->allow_extra_args(false);
    std::vector<std::string> outScales;
    exportCommand
        ->add_option("--scale", outScales,
                     "COLUMN=N: write the INTEGER values of COLUMN as decimals with N places (repeatable)")
        ->allow_extra_args(false);
    exportCommand->add_option("-r,--replace-space", out.replaceBlanks,
                              "write TEXT in cells and names as a blank, undoing import --replace-space TEXT");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also throws for --help and --version; exit prints their text and returns 0. Its
        // various nonzero codes for real errors are folded into the one usage status.
        const int status = app.exit(error);
        return status == 0 ? 0 : usageError;
    }

    try {
        if (import->parsed()) {
            // The delimiter, types and scales are checked before importCsv is called, so a mistake
            // in them is reported before any conversion starts.
            in.delimiter = delimiterOf(inDelimiter);
            addTypes(in, types);
            in.dates.insert(inDates.begin(), inDates.end());
            addScales(in.scales, inScales);
            // Progress is asked for only when the error stream is a terminal, which keeps it out
            // of logs and pipes.
            in.progress = isatty(STDERR_FILENO) != 0;
            csvconv::importCsv(in, stderr);
        } else {
            out.delimiter = delimiterOf(outDelimiter);
            out.dates.insert(outDates.begin(), outDates.end());
            addScales(out.scales, outScales);
            csvconv::exportCsv(out);
        }
    } catch (const csvconv::UsageError& error) {
        std::fprintf(stderr, "reldb-csv: %s\nRun with --help for more information.\n", error.what());
        return usageError;
    } catch (const csvconv::DataError& error) {
        report(error);
        return dataError;
    } catch (const std::bad_alloc&) {
        // A fixed text, written without building a string as report does, since there may be no
        // memory left for one.
        std::fputs("reldb-csv: out of memory\n", stderr);
        return dataError;
    }
    return 0;
}
