#!/usr/bin/env bash
# Sets up everything from a fresh Debian 12 machine, builds every preset and
# runs all tests: the native build with AddressSanitizer and UBSan, the
# native tests that run threads with ThreadSanitizer, the fuzz targets for a
# bounded time under libFuzzer, then the Windows build under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

TALLYHOST_DEPS_PREFIX=$(tools/deps.sh | tail -n 1)
export TALLYHOST_DEPS_PREFIX
trap 'tools/wine-stop' EXIT

for preset in host host-tsan host-fuzz windows; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
