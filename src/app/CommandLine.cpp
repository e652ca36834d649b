/*
 * Turns the console's command-line arguments into a Request: either an answer already written,
 * with its exit status, or the options to run with. read() goes through the arguments once,
 * setting options as it meets them and collecting the ones it doesn't know. Help and version texts
 * go through written(), whose 0 or 1 becomes the first member of the returned Request. Unknown
 * arguments don't stop the run; they are named together in one message on err.
 */
#include "app/CommandLine.h"

#include <string_view>
#include <vector>

#ifndef RELDB_VERSION
#error "RELDB_VERSION must name the project version"
#endif

namespace commandline {

namespace {

// Kept by hand apart from the comparisons in read(), so a new option has to be added in both
// places.
constexpr std::string_view usage =
    "Usage: reldb [--help | --version]\n"
    "       reldb [--quiet] [--table] [--hints | --no-hints] [< script.txt]\n"
    "\n"
    "reldb is an in-memory relational database console. It reads statements\n"
    "from standard input, one per line, and writes a prompt, the results and\n"
    "its messages to standard output. It writes files only for SAVE. Other\n"
    "arguments are ignored; to run a script: reldb < script.txt\n"
    "\n"
    "Options:\n"
    "  --quiet     leave out the announcements of statements (\"Passing ...\",\n"
    "              \"Command: ...\"), also of the lines that OPEN replays\n"
    "  --table     show relations as rows in a box, with a header of names\n"
    "  --hints     after a mistake, a hint on standard error (the default at\n"
    "              a terminal)\n"
    "  --no-hints  no hints\n"
    "  --help, --version\n"
    "\n"
    "Statements (every token stands apart; the last token is ;):\n"
    "  CREATE TABLE name ( attr type , ... ) [ PRIMARY KEY ( attr , ... ) ] ;\n"
    "  INSERT INTO name VALUES FROM ( value , ... ) ;\n"
    "  INSERT INTO name VALUES FROM RELATION expression ;\n"
    "  UPDATE name SET ( attr = value , ... ) [ WHERE ( condition ) ] ;\n"
    "  DELETE FROM name [ WHERE ( condition ) ] ;\n"
    "  SHOW name ;  or  SHOW expression ;\n"
    "  name <- expression ;      keeps the result as a new relation\n"
    "  SAVE name ;               writes the statements so far to name.txt\n"
    "  OPEN name ;               replays name.txt\n"
    "  CLOSE name ;              drops the relation from memory\n"
    "  EXIT ;                    ends the run\n"
    "\n"
    "Expressions: select ( condition ) R, project ( a b ) R, rename ( x y ) R,\n"
    "R + S (union), R - S (difference), R * S (product), R intersect S,\n"
    "R join S, R semijoin S, R antijoin S, R divide S, distinct R,\n"
    "sort ( a desc b ) R, group ( a : count , sum b ) R.\n"
    "\n"
    "At a terminal: arrows and Ctrl-R for the history (kept in ~/.reldb_history)\n"
    "Manual: man reldb (in the source tree: man -l docs/reldb.1)\n";

// The answer goes out in full or the run fails: a --help piped into a
// closed reader must not report success.
int written(std::ostream& out, std::string_view text) {
    // The flush comes before the stream is tested, since a write error may show only once the
    // buffered text is pushed out.
    out << text << std::flush;
    return out ? 0 : 1;
}

}  // namespace

// Each element counts as an argument, so a program name left in the span would be reported as
// ignored.
Request read(std::span<char* const> arguments, std::ostream& out, std::ostream& err) {
    Request request;
    bool version = false;
    std::vector<std::string_view> ignored;
    for (const std::string_view argument : arguments) {
        // Returns at once, so help wins over --version in either order, and unknown arguments
        // before it go unreported.
        if (argument == "--help") return {written(out, usage), {}};
        // Only noted here, because a later --help still takes precedence.
        version = version || argument == "--version";
        if (argument == "--quiet") {
            request.options.quiet = true;
        } else if (argument == "--table") {
            request.options.table = true;
        } else if (argument == "--hints" || argument == "--no-hints") {
            // The last one given wins: "--hints --no-hints" ends as false. With neither, the
            // option keeps the value Request gave it.
            request.options.hints = argument == "--hints";
        } else if (argument != "--version") {
            ignored.push_back(argument);
        }
    }
    // The macro must be a string literal, as it is joined to its neighbours at compile time.
    if (version) return {written(out, "reldb " RELDB_VERSION "\n"), {}};
    if (ignored.empty()) return request;

    err << (ignored.size() == 1 ? "reldb: ignoring the argument" : "reldb: ignoring the arguments");
    for (const std::string_view argument : ignored)
        err << ' ' << argument;
    err << ": statements come from standard input (reldb < FILE); see reldb --help\n" << std::flush;
    return request;
}

}  // namespace commandline
