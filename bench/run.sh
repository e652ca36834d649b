#!/usr/bin/env bash
# The whole benchmark in one command:
#
#   bench/run.sh [N] [M]        (defaults N=1000000, M=1000)
#
# Builds reldb and the benchmark programs, writes the data (cached per N and M),
# runs the whole-process workloads on reldb and sqlite3, the operators in
# process (reldb_bench) and in DuckDB, and prints the tables against the
# targets. Fails when reldb and sqlite3 disagree on any result; no time is
# judged. Settings, from the environment:
#
#   REPS=5        alternating timed runs per side and workload
#   GROWTH=1      also run N/4 rows (product M/2 x M/2) for the growth check
#   MICRO=1       run reldb_bench
#   DUCKDB=1      run the operators in DuckDB (npm installs @duckdb/node-api),
#                 with one thread and with every core
#   CSV=1         run reldb-csv's import and export against sqlite3's
#                 (bench/csvbench.py; needs libcsv-dev and libcli11-dev)
#   BUILD_DIR     build folder (default: build-bench in the repository)
#   WORK_DIR      data and results (default: /tmp/reldb-bench)
#   JOBS=4        parallel compile jobs
#   MICRO_FLAGS   more flags for reldb_bench (Google Benchmark's)
#   REPORT=1      print the tables (0: only the checks). Either way the row
#                 counts of reldb_bench and DuckDB must be the agreed ones.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/bench"
n=${1:-1000000}
m=${2:-1000}
reps=${REPS:-5}
growth=${GROWTH:-1}
micro=${MICRO:-1}
duckdb=${DUCKDB:-1}
csv=${CSV:-1}
build=${BUILD_DIR:-$root/build-bench}
work=${WORK_DIR:-/tmp/reldb-bench}
jobs=${JOBS:-4}

# --- what the machine needs ---
missing=()
command -v python3 >/dev/null || missing+=(python3)
command -v sqlite3 >/dev/null || missing+=(sqlite3)
[ -x /usr/bin/time ] || missing+=(time)
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
if [ "$duckdb" = 1 ]; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
if [ "$csv" = 1 ]; then
  [ -f /usr/include/csv.h ] || missing+=(libcsv-dev)
  [ -f /usr/include/CLI/CLI.hpp ] || missing+=(libcli11-dev)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# --- build ---
echo "== build in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRELDB_BENCH=ON -DRELDB_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target reldb reldb_bench reldb_floor >/dev/null
[ "$csv" = 1 ] && cmake --build "$build" -j "$jobs" --target reldb-csv >/dev/null
reldb="$build/reldb"
# What was built: the commit, and whether src/ differed from it.
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$root" status --porcelain -- src 2>/dev/null)" ]; then commit="$commit with local changes in src/"; fi
mkdir -p "$work"

# The data of one size, written again only when the generator changed.
data() {
  local dir="$work/n$1-m$2"
  local stamp
  stamp=$(sha256sum "$bench/gen.py" | cut -d' ' -f1)
  if [ ! -f "$dir/meta.json" ] || [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "== data N=$1 M=$2 in $dir" >&2
    rm -rf "$dir"
    python3 "$bench/gen.py" "$1" "$2" "$dir"
    echo "$stamp" >"$dir/stamp"
  fi
  echo "$dir"
}

# The database file must be what SAVE writes: replaying it typed, then SAVE,
# gives the same bytes.
save_check() {
  local dir=$1 out
  out=$(mktemp -d)
  { cat "$dir/ab.txt"; echo "SAVE $out/saved ;"; echo "EXIT ;"; } | "$reldb" >/dev/null
  if ! cmp -s "$dir/ab.txt" "$out/saved.txt"; then
    echo "FAILED: ab.txt differs from what reldb's SAVE writes" >&2
    rm -rf "$out"
    exit 1
  fi
  rm -rf "$out"
}

whole() {  # N M: prints the JSON file
  local dir json
  dir=$(data "$1" "$2")
  save_check "$dir"
  json="$work/whole-n$1-m$2.json"
  echo "== whole process N=$1 M=$2, $reps runs per side" >&2
  python3 "$bench/wholeprocess.py" --data "$dir" --reldb "$reldb" --floor "$build/bench/reldb_floor" \
    --reps "$reps" --json "$json" >&2
  echo "$json"
}

micro_run() {  # N M: prints the JSON file
  local dir json
  dir=$(data "$1" "$2")
  json="$work/micro-n$1-m$2.json"
  echo "== reldb_bench N=$1 M=$2" >&2
  # shellcheck disable=SC2086 # MICRO_FLAGS is a list of flags
  "$build/bench/reldb_bench" --data="$dir" --benchmark_out="$json" --benchmark_out_format=json \
    --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true ${MICRO_FLAGS:-} >&2
  echo "$json"
}

small_n=$((n / 4))
small_m=$((m / 2))
[ "$small_m" -ge 1 ] || small_m=1

report=(--whole)
if [ "$growth" = 1 ]; then
  small_json=$(whole "$small_n" "$small_m")
fi
large_json=$(whole "$n" "$m")
report+=("$large_json")
[ "$growth" = 1 ] && report+=(--small "$small_json")

if [ "$micro" = 1 ]; then
  report+=(--micro "$(micro_run "$n" "$m")")
  [ "$growth" = 1 ] && report+=(--micro-small "$(micro_run "$small_n" "$small_m")")
fi
if [ "$duckdb" = 1 ]; then
  echo "== DuckDB N=$n M=$m" >&2
  if [ ! -d "$bench/duckdb/node_modules/@duckdb/node-api" ]; then
    (cd "$bench/duckdb" && npm ci --no-audit --no-fund --silent)
  fi
  duck_json="$work/duckdb-n$n-m$m.json"
  node "$bench/duckdb/ops.mjs" "$(data "$n" "$m")" "$reps" 1 >"$duck_json"
  report+=(--duckdb "$duck_json")
  echo "== DuckDB N=$n M=$m, every core" >&2
  duck_all_json="$work/duckdb-all-n$n-m$m.json"
  node "$bench/duckdb/ops.mjs" "$(data "$n" "$m")" "$reps" all >"$duck_all_json"
  report+=(--duckdb-all "$duck_all_json")
fi

if [ "${REPORT:-1}" = 1 ]; then
  echo
  python3 "$bench/report.py" "${report[@]}" --note "reldb at $commit." | tee "$work/report-n$n-m$m.md"
else
  python3 "$bench/report.py" "${report[@]}" >/dev/null
fi

# CSV in and out: fails when either side's export differs from the CSV read.
if [ "$csv" = 1 ]; then
  echo "== reldb-csv N=$n, $reps runs per side" >&2
  csv_out=(python3 "$bench/csvbench.py" --data "$(data "$n" "$m")" --reldb "$reldb"
    --reldb-csv "$build/reldb-csv" --reps "$reps" --json "$work/csv-n$n.json")
  if [ "${REPORT:-1}" = 1 ]; then
    echo
    "${csv_out[@]}" | tee "$work/csv-n$n.md"
  else
    "${csv_out[@]}" >/dev/null
  fi
fi
