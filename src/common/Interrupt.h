#pragma once

#include <cstddef>

// The request to stop the statement that is running (Ctrl-C at a terminal).
// The console's SIGINT handler sets it; the loops of the core look at it at
// their safe points, stop early and report the statement as interrupted; the
// console loop clears it before the next line.
namespace interruption {

// Async-signal-safe: all the handler does.
void request();
bool requested();
void clear();

// For the loops of the core: whether step `done` is one of the loop's safe
// points (one every `period` steps) and an interrupt is requested.
inline bool requestedAt(std::size_t done, std::size_t period) { return done % period == 0 && requested(); }

}  // namespace interruption
