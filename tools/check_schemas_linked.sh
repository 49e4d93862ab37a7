#!/usr/bin/env bash
# Fails unless every schema file under src/ is linked into the DLL: each
# file's registration embeds its import path, so a file whose generated code
# the linker dropped is missing from the binary.
#
#   check_schemas_linked.sh <dll> <src dir>
set -euo pipefail
dll=$1 src=$2

missing=0
count=0
while IFS= read -r proto; do
  rel=${proto#"$src"/}
  # Annotation and foreign schemas are imported relative to their own root.
  rel=${rel#schemas/annotations/}
  count=$((count + 1))
  if ! grep -qaF "$rel" "$dll"; then
    echo "$(basename "$dll"): schema not linked: $rel" >&2
    missing=1
  fi
done < <(find "$src" -name '*.proto' | sort)
[[ $missing -eq 0 ]] && echo "$(basename "$dll"): all $count schema files linked"
exit $missing
