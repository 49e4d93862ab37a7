#!/usr/bin/env bash
# Compares a DLL's export table with the EXPORTS list of its .def file and
# fails on any name missing from either side.
#
#   check_exports.sh <objdump> <dll> <def>
set -euo pipefail
objdump=$1 dll=$2 def=$3

expected=$(awk '/^EXPORTS/{on=1; next} on && NF {print $1}' "$def" | sort)
# The name table of `objdump -p` lists "[ordinal] name" rows after its header.
actual=$("$objdump" -p "$dll" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ {on=1; next}
  on && /^[ \t]*\[ *[0-9]+\]/ {print $NF; next}
  on && !NF {on=0}' | sort)

missing=$(comm -23 <(echo "$expected") <(echo "$actual") | sed '/^$/d')
extra=$(comm -13 <(echo "$expected") <(echo "$actual") | sed '/^$/d')
status=0
if [[ -n "$missing" ]]; then
  echo "$(basename "$dll"): listed in $(basename "$def") but not exported:" >&2
  echo "$missing" | sed 's/^/  /' >&2
  status=1
fi
if [[ -n "$extra" ]]; then
  echo "$(basename "$dll"): exported but not listed in $(basename "$def"):" >&2
  echo "$extra" | sed 's/^/  /' >&2
  status=1
fi
[[ $status -eq 0 ]] && echo "$(basename "$dll"): $(echo "$expected" | sed '/^$/d' | wc -l) exports match"
exit $status
