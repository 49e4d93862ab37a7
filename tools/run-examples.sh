#!/usr/bin/env bash
# Sets up everything from a fresh Debian 12 machine, builds the Windows DLLs
# and runs each DLL's example program under Wine. The Faultcatch example
# uses the test handler program in place of tumbrex_handler.exe: it
# registers, annotates, dumps without a crash, prints the report counts and
# the listing, and has a child process crash into a report. The tallyhost
# example runs twice: without a LogSource registry value (the debug transport prints its
# batches), then with LogSource 1518 against a local HTTPS log collector,
# which prints what it received, decoded.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

TALLYHOST_DEPS_PREFIX=$(tools/deps.sh | tail -n 1)
export TALLYHOST_DEPS_PREFIX
trap 'tools/wine-stop' EXIT

cmake --preset windows
cmake --build --preset windows --target tallyhost_example faultcatch_example \
  tumbrex_test_handler tallyhost_example_local_collector trust_collector_ca print_collected_requests
for example in tallyhost_example faultcatch_example; do
  echo "== $example"
  tools/wine-run "build/windows/bin/$example.exe"
done

echo "== tallyhost_example with LogSource 1518, uploading to a local log collector"
bin=build/windows/bin
port=$(cat "$bin/local_collector/collector_port")
# The collector runs the steps in a Wine prefix of its own, on Debian's
# python3, which has the protobuf runtime (python3-protobuf).
/usr/bin/python3 src/pellan/games/tarnwick/logging/delegate/testing/log_collector.py "$port" \
  bash -c "set -e
    tools/wine-run $bin/trust_collector_ca.exe
    tools/wine-run reg add 'HKLM\\SOFTWARE\\Quenby\\Pellan Games' /v LogSource /t REG_DWORD \
      /d 1518 /reg:64 /f >/dev/null
    tools/wine-run $bin/local_collector/tallyhost_example.exe
    echo '== What the local log collector received'
    tools/wine-run $bin/print_collected_requests.exe"
