#!/usr/bin/env bash
# Fails unless every object of every library listed is linked into the DLL:
# an object counts as linked when one of the external symbols it defines is
# in the DLL's symbol table. Objects that define none (only inline or
# template code) are not checked.
#
#   check_libraries_linked.sh <nm> <dll> <file listing one archive a line>
set -euo pipefail
nm=$1 dll=$2 list=$3

dll_symbols=$(mktemp)
trap 'rm -f "$dll_symbols"' EXIT
"$nm" --defined-only "$dll" | awk 'NF == 3 { print $3 }' | sort -u > "$dll_symbols"

status=0
libraries=0
while IFS= read -r archive; do
  [[ -n $archive ]] || continue
  libraries=$((libraries + 1))
  # "<object>" for each object that defines external code or data and has
  # none of it in the DLL.
  missing=$("$nm" --defined-only -g "$archive" 2>/dev/null | awk -v symbols="$dll_symbols" '
    BEGIN { while ((getline s < symbols) > 0) in_dll[s] = 1 }
    /:$/ { object = substr($0, 1, length($0) - 1); next }
    NF == 3 && $2 ~ /^[TDBR]$/ {
      defines[object] = 1
      if ($3 in in_dll) linked[object] = 1
    }
    END { for (o in defines) if (!(o in linked)) print o }')
  if [[ -n $missing ]]; then
    while IFS= read -r object; do
      echo "$(basename "$dll"): not linked: $(basename "$archive") ($object)" >&2
    done <<< "$missing"
    status=1
  fi
done < "$list"
[[ $status -eq 0 ]] && echo "$(basename "$dll"): all objects of $libraries libraries linked"
exit $status
