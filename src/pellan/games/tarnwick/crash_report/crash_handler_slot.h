// pellan/games/tarnwick/crash_report/crash_handler_slot.h
//
// The process's one crash handler object behind the exports, and the mutex
// that guards it. The slot is empty until the first registration creates
// the object; it is never replaced, and the object is deleted when the DLL
// is unloaded or the process ends.
//
//   crash_reporter::WithCrashHandler("dump_status: Crash handler is not initialized.",
//                                    false, [&](crash_reporter::CrashHandler& handler) {
//                                      return handler.DumpStatus().ok();
//                                    });

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_CRASH_HANDLER_SLOT_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_CRASH_HANDLER_SLOT_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "mini_sorrelite/base/logging.h"
#include "pellan/games/tarnwick/crash_report/crash_handler.h"

namespace crash_reporter {
namespace internal {

extern absl::Mutex g_crash_handler_mutex;
extern std::unique_ptr<CrashHandler> g_crash_handler ABSL_GUARDED_BY(g_crash_handler_mutex);

}  // namespace internal

// Returns the crash handler, creating it under the mutex when the slot is
// empty: logging turns to standard error first, then the data directory of
// `product` is laid out and the object created with it (and with an empty
// data directory when that fails). An existing object is returned as it is,
// whatever the arguments. Invalid UTF-16 in `version` or `product_id`
// counts as empty.
CrashHandler& InitCrashHandler(std::wstring_view product, std::wstring_view version,
                               std::wstring_view product_id, const AnnotationMap& annotations,
                               std::vector<std::wstring> attachments);

// Runs `body(handler)` with the mutex held and returns its result; without
// a crash handler logs `not_initialized` at ERROR and returns `fallback`.
template <typename Result, typename Body>
Result WithCrashHandler(const char* not_initialized, Result fallback, Body&& body) {
  absl::MutexLock lock(&internal::g_crash_handler_mutex);
  if (internal::g_crash_handler == nullptr) {
    LOG(ERROR) << not_initialized;
    return fallback;
  }
  return body(*internal::g_crash_handler);
}

// WithCrashHandler for bodies without a result.
template <typename Body>
void WithCrashHandler(const char* not_initialized, Body&& body) {
  absl::MutexLock lock(&internal::g_crash_handler_mutex);
  if (internal::g_crash_handler == nullptr) {
    LOG(ERROR) << not_initialized;
    return;
  }
  body(*internal::g_crash_handler);
}

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_CRASH_HANDLER_SLOT_H_
