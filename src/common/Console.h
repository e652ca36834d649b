#pragma once

#include <functional>
#include <ostream>
#include <string_view>

// The console's output stream and the one way the process ends early.
namespace console {

// Where everything is printed: standard output.
std::ostream& out();

// Writes the text, a line feed, and flushes: a message that "ends its line".
void endLine(std::string_view text = {});

// Ends the run with the given status: EXIT and every fatal error come here.
// Output is flushed first. By default the process exits; tests and the fuzzer
// install a handler to observe the stop instead. A handler must not return:
// it ends the process or unwinds (throws).
[[noreturn]] void stop(int status);

using StopHandler = std::function<void(int status)>;
void setStopHandler(StopHandler handler);

}  // namespace console
