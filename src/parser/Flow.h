#pragma once

// What a statement leaves the console loop to do: read the next line, or end
// the run. Every stop travels as this value from the statement that decides it,
// through the OPEN replays around it, to the loop, which alone ends the run.
enum class Flow {
    carryOn,  // prompt and read the next line
    exitRun,  // EXIT: the run ends with status 0
    failRun,  // a fatal error: the run ends with status 1
};

inline int exitStatus(Flow flow) { return flow == Flow::failRun ? 1 : 0; }
