#!/usr/bin/env bash
# Sets up everything from a fresh Debian 12 machine, builds the Windows DLLs
# and runs each DLL's example program under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

TALLYHOST_DEPS_PREFIX=$(tools/deps.sh | tail -n 1)
export TALLYHOST_DEPS_PREFIX
trap 'tools/wine-stop' EXIT

cmake --preset windows
cmake --build --preset windows --target tallyhost_example faultcatch_example
for example in tallyhost_example faultcatch_example; do
  echo "== $example"
  tools/wine-run "build/windows/bin/$example.exe"
done
