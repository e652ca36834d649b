#!/usr/bin/env bash
# The web stage: builds the WebAssembly module and the page (make web), runs
# every end-to-end case through the module in node, compares its CSV import
# with the native reldb-csv, and drives the page in headless Chromium. Needs
# the native build of make test (build/reldb, build/reldb-csv) for the
# comparisons.
set -euo pipefail
cd "$(dirname "$0")/.."
make web
cd web
node --test test/e2e.test.cjs test/csv.test.cjs test/views.test.cjs browser/page.test.cjs
