#!/bin/sh
# Reads the built program's ELF headers for what the hardening flags leave:
# a position-independent executable, relocations resolved at start and then
# read-only, stack canaries, and, where the build optimises, fortified calls.
# Arguments: the program, then "fortified" or "unfortified".
set -eu
program=$1 fortify=$2

fail() { echo "hardening: $program: $*" >&2; exit 1; }
headers=$(readelf -h -W "$program")
dynamic=$(readelf -d -W "$program")
segments=$(readelf -l -W "$program")
symbols=$(readelf --dyn-syms -W "$program")

echo "$headers" | grep -Eq 'Type:[[:space:]]+DYN' || fail "not a position-independent executable"
echo "$dynamic" | grep -Eq '\(FLAGS_1\).*\bPIE\b' || fail "no PIE flag"
echo "$dynamic" | grep -Eq '\((FLAGS|FLAGS_1)\).*\b(BIND_NOW|NOW)\b' ||
  fail "symbols are bound lazily (no BIND_NOW)"
echo "$segments" | grep -q 'GNU_RELRO' || fail "no read-only relocations (GNU_RELRO)"
echo "$symbols" | grep -q ' __stack_chk_fail' || fail "no stack protector (__stack_chk_fail)"
if [ "$fortify" = fortified ]; then
  echo "$symbols" | grep -Eq ' __[a-z_]+_chk(@|$| )' || fail "no fortified calls (__*_chk)"
fi
echo "hardening: $program is hardened ($fortify)"
