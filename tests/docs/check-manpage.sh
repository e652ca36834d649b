#!/bin/sh
# The manual page renders without a single warning, through groff and through
# man as `man reldb` would show it. Exit 77 (skipped) when neither is there.
page=$1
checked=no
fail=0
if command -v groff >/dev/null 2>&1; then
  checked=yes
  warnings=$(groff -man -ww -b -z -Tutf8 "$page" 2>&1) || fail=1
  if [ -n "$warnings" ]; then printf 'groff:\n%s\n' "$warnings"; fail=1; fi
fi
if command -v man >/dev/null 2>&1; then
  checked=yes
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail=1
  if [ -n "$warnings" ]; then printf 'man:\n%s\n' "$warnings"; fail=1; fi
fi
if [ "$checked" = no ]; then
  echo "neither groff nor man is installed: not checked"
  exit 77
fi
exit $fail
