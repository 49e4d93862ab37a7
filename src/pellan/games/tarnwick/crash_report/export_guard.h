// pellan/games/tarnwick/crash_report/export_guard.h
//
// The guard around the bodies of Faultcatch's exports: an exception that
// escapes a body is reported on the library's standard-error stream and then
// rethrown unchanged, so no exception crosses the boundary silently.
//
//   bool add_memory_range(const char* base, size_t size) {
//     return crash_reporter::RunExportGuarded("add_memory_range", [&] { ... });
//   }

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_EXPORT_GUARD_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_EXPORT_GUARD_H_

#include <cstdio>
#include <exception>

namespace crash_reporter {

// Runs `body` and returns its result. An exception derived from
// std::exception is reported as "Faultcatch: exception in <name>: <what>",
// any other as "Faultcatch: exception in <name>", each on a line of its own
// on stderr (flushed), before it is rethrown.
template <typename Body>
auto RunExportGuarded(const char* name, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& exception) {
    std::fprintf(stderr, "Faultcatch: exception in %s: %s\n", name, exception.what());
    std::fflush(stderr);
    throw;
  } catch (...) {
    std::fprintf(stderr, "Faultcatch: exception in %s\n", name);
    std::fflush(stderr);
    throw;
  }
}

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_EXPORT_GUARD_H_
