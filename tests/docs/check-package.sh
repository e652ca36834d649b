#!/bin/sh
# `cpack -G DEB` builds a package holding /usr/bin/reldb, the gzipped manual
# page and the copyright file, and the binary unpacked from it runs every
# example script exactly as the examples show. With WITH_CSV=yes it holds
# /usr/bin/reldb-csv and its gzipped manual page too, and depends on libcsv.
# Exit 77 (skipped) without dpkg-deb, which reads the package.
#   check-package.sh CPACK BUILD_DIR SOURCE_DIR [WITH_CSV] [--lintian]
# With --lintian it builds the package and has lintian check it instead: an
# error fails, and the warnings are printed. Exit 77 (skipped) without lintian.
set -eu
cpack=$1 build=$2 source=$3 with_csv=${4:-no} mode=${5:-contents}
if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "dpkg-deb is not installed: not checked"
  exit 77
fi
if [ "$mode" = --lintian ] && ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed: not checked"
  exit 77
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/reldb-package-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log"
  exit 1
}
set -- "$tmp"/out/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "cpack wrote no single .deb:"
  ls "$tmp/out"
  exit 1
fi
deb=$1

if [ "$mode" = --lintian ]; then
  # lintian warns when it runs as root, as CI does; that says nothing of the package.
  status=0
  lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || status=$?
  grep -v '^running with root privileges' "$tmp/lintian.log" || true
  exit $status
fi

[ "$(dpkg-deb -f "$deb" Package)" = reldb ] || { echo "package name:"; dpkg-deb -f "$deb" Package; exit 1; }
dpkg-deb -c "$deb" >"$tmp/contents"
paths="./usr/bin/reldb ./usr/share/man/man1/reldb.1.gz ./usr/share/doc/reldb/copyright"
[ "$with_csv" = yes ] && paths="$paths ./usr/bin/reldb-csv ./usr/share/man/man1/reldb-csv.1.gz"
for path in $paths; do
  grep -q " $path\$" "$tmp/contents" || { echo "missing in the package: $path"; cat "$tmp/contents"; exit 1; }
done

dpkg-deb -x "$deb" "$tmp/root"
gzip -dc "$tmp/root/usr/share/man/man1/reldb.1.gz" | cmp - "$source/docs/reldb.1"
if [ "$with_csv" = yes ]; then
  gzip -dc "$tmp/root/usr/share/man/man1/reldb-csv.1.gz" | cmp - "$source/docs/reldb-csv.1"
  "$tmp/root/usr/bin/reldb-csv" --version | grep -q '^reldb-csv ' || { echo "reldb-csv does not run"; exit 1; }
  if command -v dpkg-shlibdeps >/dev/null 2>&1 && command -v file >/dev/null 2>&1; then
    dpkg-deb -f "$deb" Depends | grep -q libcsv || { echo "Depends lacks libcsv:"; dpkg-deb -f "$deb" Depends; exit 1; }
  fi
fi
# A console built with line editing depends on libedit.
if command -v dpkg-shlibdeps >/dev/null 2>&1 && command -v file >/dev/null 2>&1 &&
  ldd "$tmp/root/usr/bin/reldb" | grep -q libedit; then
  dpkg-deb -f "$deb" Depends | grep -q libedit || { echo "Depends lacks libedit:"; dpkg-deb -f "$deb" Depends; exit 1; }
fi
sh "$source/tests/docs/run-examples.sh" "$tmp/root/usr/bin/reldb" "$source/examples"
