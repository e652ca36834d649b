#pragma once

#include <optional>
#include <ostream>
#include <span>

// The console's command line. reldb takes its statements from standard input;
// the only arguments it answers are --help and --version, as every
// command-line program does. Any other argument is ignored, with a one-line
// note on the error stream, and the console starts as it would without it.
namespace commandline {

// The exit status when the arguments ask for an answer instead of a console
// run (--help or --version, written to out); nothing when the console is to
// start. Arguments exclude the program name.
std::optional<int> answer(std::span<char* const> arguments, std::ostream& out, std::ostream& err);

}  // namespace commandline
