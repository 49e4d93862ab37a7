// Cost of a flush of 100,000 events through tallyhost.dll's exports to the
// local log collector over HTTPS: the batch is built, stored and uploaded on
// the flushing thread. A Windows program beside the local-collector build of
// the DLL; run it under testing/log_collector.py after trust_collector_ca:
//
//   log_collector.py <port> bash -c 'wine-run trust_collector_ca.exe &&
//       wine-run local_collector/pellan_games_tarnwick_logging_delegate_exports_upload_benchmark.exe'

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loaded_dll.h"
#include "tallyhost.h"

namespace {

constexpr int kEventsPerFlush = 100000;
constexpr int kFlushes = 5;
// The batch keeps at most 30 records of one code, so the events spread
// over enough codes for every one of them to reach the batch.
constexpr int kRecordsPerCode = 30;
constexpr int64_t kFirstCode = 100000;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main() {
  // Never unloaded: the recorder's threads run until the process ends.
  const LoadedDll& dll = *new LoadedDll(L"tallyhost.dll");
  const auto initialize = dll.Get<decltype(&initialize_recorder)>("initialize_recorder");
  const auto add = dll.Get<decltype(&add_instant_event_with_metric)>("add_instant_event_with_metric");
  const auto new_session = dll.Get<decltype(&start_new_session)>("start_new_session");
  const auto shutdown = dll.Get<decltype(&shutdown_recorder)>("shutdown_recorder");

  // TarnwickClientInfo with build_version "1.0.0".
  const std::string client_info("\x0a\x05" "1.0.0", 7);
  if (!initialize(1518, client_info.data(), static_cast<int32_t>(client_info.size()))) {
    std::fprintf(stderr, "initialize_recorder(1518) failed\n");
    return 1;
  }
  new_session();

  std::vector<double> record_ms;
  std::vector<double> flush_ms;
  for (int flush = 0; flush < kFlushes; ++flush) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEventsPerFlush; ++i) add(kFirstCode + i / kRecordsPerCode, i);
    record_ms.push_back(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    new_session();
    flush_ms.push_back(MillisecondsSince(start));
  }
  shutdown();

  std::sort(record_ms.begin(), record_ms.end());
  std::sort(flush_ms.begin(), flush_ms.end());
  std::fprintf(stderr,
               "%d events: recording %.1f ms (median of %d), flush with HTTPS upload "
               "%.1f ms median, %.1f ms min, %.1f ms max\n",
               kEventsPerFlush, record_ms[kFlushes / 2], kFlushes, flush_ms[kFlushes / 2],
               flush_ms.front(), flush_ms.back());
  return 0;
}
