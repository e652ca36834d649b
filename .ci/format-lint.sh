#!/usr/bin/env bash
# The format and lint stage: every C++ source is as .clang-format writes it,
# and the library and main pass the checks of .clang-tidy (among them the
# naming convention). Fails on the first difference or finding.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
tidy=${RUN_CLANG_TIDY:-run-clang-tidy-14}

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "== $format: ${#sources[@]} files"
"$format" --dry-run --Werror "${sources[@]}"

echo "== $tidy: src/"
cmake -S . -B build-lint -DRELDB_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
"$tidy" -p build-lint -quiet "$PWD/src/" >build-lint/tidy.log 2>&1 || {
  grep -E "warning:|error:" build-lint/tidy.log | sort -u >&2
  echo "FAILED: clang-tidy findings above (full log: build-lint/tidy.log)" >&2
  exit 1
}
echo "format and lint: clean"
