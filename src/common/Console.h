#pragma once

#include <ostream>
#include <string_view>

// The console's output stream. Only the shell (parser and app) writes to it.
namespace console {

// Where everything is printed: standard output.
std::ostream& out();

// Writes the text, a line feed, and flushes: a message that "ends its line".
void endLine(std::string_view text = {});

}  // namespace console
