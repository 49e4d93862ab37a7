#!/usr/bin/env bash
# Sets up everything from a fresh Debian 12 machine, builds both presets and
# runs all tests: the native build with sanitizers, then the Windows build
# under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

TALLYHOST_DEPS_PREFIX=$(tools/deps.sh | tail -n 1)
export TALLYHOST_DEPS_PREFIX
trap 'tools/wine-stop' EXIT

for preset in host windows; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
