#!/bin/sh
# `cmake --install` into a temporary prefix puts a stripped binary in bin, the
# gzipped manual page where man finds it and the licence in share/doc/reldb,
# and the installed binary runs every example script exactly as the examples
# show. With WITH_CSV=yes, bin/reldb-csv and its manual page are installed
# too, and the installed reldb-csv runs.
#   check-install.sh CMAKE BUILD_DIR SOURCE_DIR [WITH_CSV]
set -eu
cmake=$1 build=$2 source=$3 with_csv=${4:-no}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/reldb-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
bin=$tmp/prefix/bin/reldb
page=$tmp/prefix/share/man/man1/reldb.1.gz
[ -x "$bin" ] || { echo "not installed: bin/reldb"; exit 1; }
gzip -dc "$page" | cmp - "$source/docs/reldb.1" || { echo "not installed: share/man/man1/reldb.1.gz"; exit 1; }
cmp "$tmp/prefix/share/doc/reldb/copyright" "$source/cmake/debian/copyright"
if command -v file >/dev/null 2>&1; then
  file -L "$bin" | grep -q ', stripped' || { echo "bin/reldb is not stripped:"; file -L "$bin"; exit 1; }
fi

if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="$tmp/prefix/share/man" man -w reldb)
  [ "$found" = "$page" ] || { echo "man -w reldb finds '$found', not $page"; exit 1; }
  MANPATH="$tmp/prefix/share/man" MANWIDTH=80 man reldb >"$tmp/page.txt" 2>&1
  grep -q "EXIT STATUS" "$tmp/page.txt" || { echo "man reldb shows:"; cat "$tmp/page.txt"; exit 1; }
fi

if [ "$with_csv" = yes ]; then
  gzip -dc "$tmp/prefix/share/man/man1/reldb-csv.1.gz" | cmp - "$source/docs/reldb-csv.1" || {
    echo "not installed: share/man/man1/reldb-csv.1.gz"
    exit 1
  }
  "$tmp/prefix/bin/reldb-csv" --version | grep -q '^reldb-csv ' || { echo "bin/reldb-csv does not run"; exit 1; }
fi

# The README's uninstall steps remove exactly what was installed.
expected="bin/reldb share/doc/reldb/changelog.gz share/doc/reldb/copyright share/man/man1/reldb.1.gz"
[ "$with_csv" = yes ] && expected="bin/reldb bin/reldb-csv share/doc/reldb/changelog.gz share/doc/reldb/copyright \
share/man/man1/reldb-csv.1.gz share/man/man1/reldb.1.gz"
installed=$(cd "$tmp/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$installed" = "$expected " ] || { echo "installed: $installed"; echo "the README's uninstall steps remove: $expected"; exit 1; }

sh "$source/tests/docs/run-examples.sh" "$bin" "$source/examples"
