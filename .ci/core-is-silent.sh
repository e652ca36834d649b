#!/usr/bin/env bash
# The core (src/common, src/storage, src/engine, but for the console's output
# stream in src/common/Console.*, which the shell builds) returns values and
# statuses: it never writes to the console and never ends the process. Fails,
# naming the lines, when any source there does. The linker holds the same rule
# (reldb_core_links_alone links the core without the shell); this check also
# catches standard output written directly.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='std::(cout|cerr|clog|puts)|console::|printf|\b(std::)?(exit|_Exit|quick_exit|abort|terminate)\s*\(|#include\s*<iostream>'
if grep -rnE "$pattern" src/storage src/engine src/common --exclude='Console.*'; then
  echo "FAILED: the core above prints or ends the process; return a Status and let the shell do it" >&2
  exit 1
fi
echo "core is silent: no console output or process exit in src/common, src/storage and src/engine"
