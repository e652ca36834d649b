#pragma once

// What a statement leaves the console loop to do: read the next line, or end
// the run. Every stop travels as this value from the statement that decides it,
// through the OPEN replays around it, to the loop, which alone ends the run.
// At a terminal the loop ends only the statement for a fatal error or an
// interrupt, and the session goes on (runConsole).
enum class Flow {
    carryOn,      // prompt and read the next line
    exitRun,      // EXIT: the run ends with status 0
    failRun,      // a fatal error: the run ends with status 1
    interrupted,  // Ctrl-C at a terminal stopped the statement
};

inline int exitStatus(Flow flow) { return flow == Flow::failRun || flow == Flow::interrupted ? 1 : 0; }
