#pragma once

// The request to stop the statement that is running (Ctrl-C at a terminal).
// The console's SIGINT handler sets it; the loops of the core look at it at
// their safe points, stop early and report the statement as interrupted; the
// console loop clears it before the next line.
namespace interruption {

// Async-signal-safe: all the handler does.
void request();
bool requested();
void clear();

}  // namespace interruption
