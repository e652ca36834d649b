#!/usr/bin/env bash
# Runs ctest with the given arguments (and --output-on-failure) and shows, in
# place of a line per test: one progress line (rewritten in place at a
# terminal, a line every tenth of the way otherwise), every failure in full
# with its output, and ctest's own closing lines from its summary on
# ("N% tests passed, N tests failed out of N", the failed and skipped tests,
# the time). Ends with ctest's status.
set -uo pipefail
if [ -t 1 ]; then terminal=1; else terminal=0; fi
ctest --output-on-failure "$@" 2>&1 | awk -v terminal="$terminal" '
  function progress(final) {
    text = sprintf("tests: %d of %d done, %d failed, %d skipped", done, total, failed, skipped)
    if (terminal) { printf "\r%s\033[K", text; if (final) printf "\n"; fflush() }
    else if ((final && printed != done) || done * 10 >= mark * total) {
      print text; fflush(); printed = done
      while (mark * total <= done * 10) mark++
    }
  }
  BEGIN { mark = 1 }
  summary { print; next }
  /^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ {
    if (total) progress(1)
    summary = 1; print; next
  }
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    split($1, count, "/"); total = count[2]; done++
    showing = 0
    if ($0 ~ /\*\*\*Skipped/) skipped++
    else if ($0 !~ / Passed +[0-9.]+ sec$/) {
      failed++; showing = 1
      if (terminal) printf "\r\033[K"
      print
    }
    if (!showing) progress(0)
    next
  }
  /^ *Start +[0-9]+: / { showing = 0; next }
  showing { print }
'
