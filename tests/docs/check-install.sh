#!/bin/sh
# `cmake --install` into a temporary prefix puts the binary in bin and the
# manual page where man finds it, and the installed binary runs every example
# script exactly as the examples show. With WITH_CSV=yes, bin/reldb-csv and its
# manual page are installed too, and the installed reldb-csv runs.
#   check-install.sh CMAKE BUILD_DIR SOURCE_DIR [WITH_CSV]
set -eu
cmake=$1 build=$2 source=$3 with_csv=${4:-no}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/reldb-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
bin=$tmp/prefix/bin/reldb
page=$tmp/prefix/share/man/man1/reldb.1
[ -x "$bin" ] || { echo "not installed: bin/reldb"; exit 1; }
cmp "$page" "$source/docs/reldb.1" || { echo "not installed: share/man/man1/reldb.1"; exit 1; }

if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="$tmp/prefix/share/man" man -w reldb)
  [ "$found" = "$page" ] || { echo "man -w reldb finds '$found', not $page"; exit 1; }
  MANPATH="$tmp/prefix/share/man" MANWIDTH=80 man reldb >"$tmp/page.txt" 2>&1
  grep -q "EXIT STATUS" "$tmp/page.txt" || { echo "man reldb shows:"; cat "$tmp/page.txt"; exit 1; }
fi

if [ "$with_csv" = yes ]; then
  cmp "$tmp/prefix/share/man/man1/reldb-csv.1" "$source/docs/reldb-csv.1" || {
    echo "not installed: share/man/man1/reldb-csv.1"
    exit 1
  }
  "$tmp/prefix/bin/reldb-csv" --version | grep -q '^reldb-csv ' || { echo "bin/reldb-csv does not run"; exit 1; }
fi

sh "$source/tests/docs/run-examples.sh" "$bin" "$source/examples"
