// pellan/games/tarnwick/crash_report/crash_handler_slot_win.cc

#include "pellan/games/tarnwick/crash_report/crash_handler_slot.h"

#include "absl/base/const_init.h"
#include "pellan/games/tarnwick/crash_report/data_directory.h"
#include "pellan/games/tarnwick/crash_report/text_conversions.h"

namespace crash_reporter {
namespace internal {

// Constant initialization makes the mutex usable before any dynamic initializer runs, so code in
// other static initializers may lock it.
ABSL_CONST_INIT absl::Mutex g_crash_handler_mutex(absl::kConstInit);
// Destroyed, deleting the object, when the DLL is unloaded or the process
// ends.
std::unique_ptr<CrashHandler> g_crash_handler;

}  // namespace internal

CrashHandler& InitCrashHandler(std::wstring_view product, std::wstring_view version,
                               std::wstring_view product_id, const AnnotationMap& annotations,
                               std::vector<std::wstring> attachments) {
  // Held through the check and the creation, so two threads registering at once end up with one
  // object. absl::Mutex is not reentrant: calling this from a WithCrashHandler body would
  // deadlock.
  absl::MutexLock lock(&internal::g_crash_handler_mutex);
  if (internal::g_crash_handler == nullptr) {
    logging::LogSettings settings;
    settings.logging_dest = logging::kLogToStandardError;
    logging::SetLogDestinations(settings);
    // An empty result does not stop the creation; the object is then made without a database path.
    const std::wstring data_directory = FaultcatchDataDirectory(product);
    internal::g_crash_handler = CrashHandler::Create(
        data_directory, WideToUtf8Optional(version).value_or(""),
        WideToUtf8Optional(product_id).value_or(""), annotations, std::move(attachments));
    LOG(INFO) << "InitCrashHandler Created instance";
  }
  return *internal::g_crash_handler;
}

}  // namespace crash_reporter
