#!/usr/bin/env bash
# Builds the fuzzers in build-fuzz/: reldb_fuzzer (the console's statement
# lines) and reldb_csv_fuzzer (reldb-csv's reading and type inference). Each
# replays its committed corpus (the console's also the inputs of the
# end-to-end cases), then fuzzes for a while (60 seconds, or the number of
# seconds given as the first argument). The second argument picks one target:
# console or csv. Any crash, hang, leak, sanitizer report or out-of-memory
# fails with a non-zero status; the input that caused it is left in
# build-fuzz/artifacts/.
#
#   bash fuzz/ci.sh             # CI: replay, then fuzz each for 60 seconds
#   bash fuzz/ci.sh 600         # fuzz each for ten minutes
#   bash fuzz/ci.sh 1200 csv    # fuzz reldb-csv for twenty minutes
#   bash fuzz/ci.sh 0           # replay only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
targets=${2:-console csv}

if ! command -v clang++ >/dev/null || ! bash .ci/fuzzer-runtime.sh; then
  echo "installing: clang libclang-rt-dev"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq clang libclang-rt-dev >/dev/null
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target reldb_fuzzer reldb_csv_fuzzer
# The scratch folders of the fuzzers write and sync files for every input:
# in memory where the machine has a place for it.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

fuzzer=$root/build-fuzz/reldb_fuzzer
artifacts=$root/build-fuzz/artifacts
work=$(mktemp -d "${TMPDIR:-/tmp}/reldb-fuzz-ci-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts" "$work/e2e" "$work/new" "$work/new-csv"

# Every "--- input" section of each end-to-end case, as the bytes fed to stdin
# (the line feed before the next marker is not part of it): one file each,
# named after the case and the section's number.
inputs_of() {  # case prefix
  PREFIX=$2 perl -0777 -ne 'my $n = 0;
    while (/^--- input\n(.*?)(?=^--- |\z)/msg) {
      my $b = $1; $b =~ s/\n\z//;
      open(my $out, ">", "$ENV{PREFIX}-" . $n++) or die "$!"; print $out $b; close $out;
    }' "$1"
}
for case in "$root"/tests/e2e/cases/*.case; do
  if [ -f "$case" ]; then inputs_of "$case" "$work/e2e/$(basename "$case" .case)"; fi
done

options=(-timeout=20 -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1)

for target in $targets; do
  case $target in
    console)
      echo "== console: replaying $(ls "$root/fuzz/corpus" | wc -l) corpus inputs and $(ls "$work/e2e" | wc -l) end-to-end inputs"
      "$fuzzer" "${options[@]}" -runs=0 "$root/fuzz/corpus" "$work/e2e"
      if [ "$seconds" -gt 0 ]; then
        echo "== console: fuzzing for $seconds seconds"
        "$fuzzer" "${options[@]}" -max_total_time="$seconds" -max_len=8192 -dict="$root/fuzz/reldb.dict" \
          "$work/new" "$root/fuzz/corpus" "$work/e2e"
      fi
      ;;
    csv)
      csv_fuzzer=$root/build-fuzz/reldb_csv_fuzzer
      echo "== csv: replaying $(ls "$root/fuzz/corpus-csv" | wc -l) corpus inputs"
      "$csv_fuzzer" "${options[@]}" -runs=0 "$root/fuzz/corpus-csv"
      if [ "$seconds" -gt 0 ]; then
        echo "== csv: fuzzing for $seconds seconds"
        "$csv_fuzzer" "${options[@]}" -max_total_time="$seconds" -max_len=4096 "$work/new-csv" "$root/fuzz/corpus-csv"
      fi
      ;;
    *)
      echo "fuzz/ci.sh: no target $target (console, csv)" >&2
      exit 2
      ;;
  esac
done
