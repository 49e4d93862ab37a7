// tlog/flags.cc

#include "tlog/flags.h"

#include <atomic>

#include "absl/flags/flag.h"

namespace tlog {
namespace {

std::atomic<void (*)(bool)> log_to_stderr_handler{nullptr};

// Loads the handler once, so that a concurrent removal cannot make it null between the test and
// the call.
void NotifyLogToStderr() {
  if (auto* handler = log_to_stderr_handler.load()) handler(absl::GetFlag(FLAGS_logtostderr));
}

}  // namespace

void SetLogToStderrHandler(void (*handler)(bool to_stderr)) {
  // Stored first, so that the notification below reaches the new handler.
  log_to_stderr_handler.store(handler);
  NotifyLogToStderr();
}

}  // namespace tlog

ABSL_FLAG(bool, logtostderr, false, "log messages go to stderr instead of logfiles")
    .OnUpdate(tlog::NotifyLogToStderr);
