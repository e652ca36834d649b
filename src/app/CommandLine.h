#pragma once

#include <optional>
#include <ostream>
#include <span>

// The console's command line. reldb takes its statements from standard input;
// the arguments it answers are --help and --version, as every command-line
// program does, and the display options below. Any other argument is ignored,
// with a one-line note on the error stream, and the console starts as it
// would without it.
namespace commandline {

struct Options {
    bool quiet = false;         // --quiet: no "Passing ..." and "Command: ..." announcements
    bool table = false;         // --table: relations shown as rows in a box
    std::optional<bool> hints;  // --hints, --no-hints (the last wins); unset: on at a terminal
};

// What the arguments ask for: an answer instead of a console run (--help or
// --version, written to out; `exitStatus` is then set), or a console run with
// the options. Arguments exclude the program name.
struct Request {
    std::optional<int> exitStatus;
    Options options;
};
Request read(std::span<char* const> arguments, std::ostream& out, std::ostream& err);

}  // namespace commandline
