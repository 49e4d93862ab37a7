// Cost of one add_instant_event_with_metric call through tallyhost.dll's
// export, with 1 and 8 threads recording at once. A Windows program: run it
// under Wine from the directory that holds tallyhost.dll.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <vector>

#include "tallyhost.h"

namespace {

constexpr int kCallsPerRun = 400000;

template <typename F>
F Export(HMODULE dll, const char* name) {
  FARPROC proc = GetProcAddress(dll, name);
  if (proc == nullptr) {
    std::fprintf(stderr, "tallyhost.dll does not export %s\n", name);
    std::exit(1);
  }
  return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
}

}  // namespace

int main() {
  HMODULE dll = LoadLibraryW(L"tallyhost.dll");
  if (dll == nullptr) {
    std::fprintf(stderr, "LoadLibraryW(tallyhost.dll) failed: error %lu\n", GetLastError());
    return 1;
  }
  const auto add = Export<decltype(&add_instant_event_with_metric)>(dll,
                                                                     "add_instant_event_with_metric");
  const auto new_session = Export<decltype(&start_new_session)>(dll, "start_new_session");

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
