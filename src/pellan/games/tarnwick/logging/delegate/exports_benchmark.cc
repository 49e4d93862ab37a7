// Cost of one add_instant_event_with_metric call through tallyhost.dll's
// export, with 1 and 8 threads recording at once. A Windows program: run it
// under Wine from the directory that holds tallyhost.dll.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "loaded_dll.h"
#include "tallyhost.h"

namespace {

constexpr int kCallsPerRun = 400000;

}  // namespace

int main() {
  // Never unloaded: the recorder's threads run until the process ends.
  const LoadedDll& dll = *new LoadedDll(L"tallyhost.dll");
  const auto add = dll.Get<decltype(&add_instant_event_with_metric)>("add_instant_event_with_metric");
  const auto new_session = dll.Get<decltype(&start_new_session)>("start_new_session");

  // The recorder is created on first use, with the debug transport; its
  // printed batches go nowhere and the figures go to standard error.
  if (std::freopen("NUL", "w", stdout) == nullptr) return 1;
  new_session();
  for (int threads : {1, 8}) {
    const int per_thread = kCallsPerRun / threads;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([add, per_thread, t] {
        for (int i = 0; i < per_thread; ++i) add(40001 + t, i);
      });
    }
    for (std::thread& worker : workers) worker.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    new_session();
    const double per_call = std::chrono::duration<double, std::nano>(elapsed).count() /
                            (static_cast<double>(per_thread) * threads);
    std::fprintf(stderr,
                 "add_instant_event_with_metric, %d thread(s): %.0f ns per call "
                 "(wall time / calls, %d calls)\n",
                 threads, per_call, per_thread * threads);
  }
  return 0;
}
