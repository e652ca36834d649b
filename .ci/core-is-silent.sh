#!/usr/bin/env bash
# The core (src/storage, src/engine) returns values and statuses: it never
# writes to the console and never ends the process. Fails, naming the lines,
# when any source there does.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='std::(cout|cerr|clog|puts)|console::|printf|\b(std::)?(exit|_Exit|quick_exit|abort|terminate)\s*\(|#include\s*<iostream>'
if grep -rnE "$pattern" src/storage src/engine; then
  echo "FAILED: the core above prints or ends the process; return a Status and let the shell do it" >&2
  exit 1
fi
echo "core is silent: no console output or process exit in src/storage and src/engine"
