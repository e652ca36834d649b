#!/bin/sh
# Runs every examples/NAME-queries.txt with the given binary, in a copy of the
# examples folder, and compares with NAME-expected.txt.
#   run-examples.sh BINARY EXAMPLES_DIR
set -eu
bin=$1 examples=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/reldb-examples-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cp -R "$examples" "$tmp/examples"
count=0
for script in "$tmp"/examples/*-queries.txt; do
  name=$(basename "$script" -queries.txt)
  status=0
  (cd "$tmp/examples" && "$bin" <"$script" >"$tmp/$name.out") || status=$?
  [ "$status" -eq 0 ] || { echo "$name: exit status $status"; exit 1; }
  cmp "$tmp/$name.out" "$tmp/examples/$name-expected.txt" || {
    diff "$tmp/examples/$name-expected.txt" "$tmp/$name.out" | head -40
    exit 1
  }
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "no example script in $examples"; exit 1; }
echo "$count example scripts print what they should"
