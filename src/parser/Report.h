#pragma once

#include "common/Status.h"

// Prints the message of a failed core operation, as that message is written
// (some end their line, some do not). Prints nothing for Status::ok.
void report(Status status);
