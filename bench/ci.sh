#!/usr/bin/env bash
# CI: the whole-process benchmark once at a tiny size, as a check that it runs
# and that reldb and sqlite3 give the same rows for every workload (it exits
# non-zero when they do not), and one short pass of the micro-benchmarks. No
# time is judged.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
REPS=1 GROWTH=0 MICRO=1 DUCKDB=0 REPORT=0 WORK_DIR="$work" \
  MICRO_FLAGS="--benchmark_min_time=0.001" bash bench/run.sh 2000 20
echo "bench: reldb and sqlite3 agree on every workload, and on CSV in and out"
# The import of wide CSV files, one short pass (built by run.sh's build folder).
cmake --build build-bench --target reldb_csv_wide_bench >/dev/null
build-bench/bench/reldb_csv_wide_bench --benchmark_min_time=0.001
