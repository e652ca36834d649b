#pragma once

#include "common/Status.h"

// Prints the message of a failed core operation, as that message is written
// (some end their line, some do not), once for each time it happened (its
// count). Prints nothing for Status::ok.
void report(const Status& status);
