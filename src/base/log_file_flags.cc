// base/log_file_flags.cc

#include "base/log_file_flags.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "absl/flags/flag.h"
#include "tlog/flags.h"

namespace base {
namespace {

// Nonzero means that files are written. Constant initialization sets it to 1 before the handler
// below is installed.
std::atomic<int32_t> write_log_files{1};

}  // namespace

std::string DefaultLogDir() {
  // The order of the names is their precedence; the first usable one wins.
  for (const char* name : {"QUENBY_LOG_DIR", "TEST_TMPDIR"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset: with QUENBY_LOG_DIR empty and TEST_TMPDIR "/tmp/t", the
    // result is "/tmp/t".
    if (value != nullptr && value[0] != '\0') return value;
  }
  return std::string();
}

bool ShouldWriteLogFiles() { return write_log_files.load(std::memory_order_relaxed) != 0; }

void SetLogToStderr(bool to_stderr) {
  write_log_files.store(to_stderr ? 0 : 1, std::memory_order_relaxed);
}

namespace {

// The switch follows the logging layer's `logtostderr` flag from load on.
const bool log_to_stderr_handler_installed = [] {
  // Initializing the constant installs the handler, so no explicit setup call is needed.
  tlog::SetLogToStderrHandler(&SetLogToStderr);
  return true;
}();

}  // namespace

}  // namespace base

ABSL_FLAG(std::string, log_dir, base::DefaultLogDir(),
          "If specified, logfiles are written into this directory instead of the default "
          "logging directory.");
ABSL_FLAG(std::string, log_link, "",
          "Put additional links to the log files in this directory. Has limited "
          "applicability on non-prod platforms.");
