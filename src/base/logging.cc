// base/logging.cc

#include "base/logging.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "absl/base/call_once.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/examine_stack.h"
#include "tlog/globals.h"
#include "tlog/log.h"

namespace base {
namespace logging_internal {

// The registrars and Abseil may pass any severity number, so the level is handled as an integer.
void InternalLog(absl::LogSeverity severity, const char* file, int line,
                 const std::string& message) {
  const int level = static_cast<int>(severity);
  const absl::string_view base_name = tlog::Basename(file == nullptr ? "" : file);
  if (level == static_cast<int>(absl::LogSeverity::kFatal)) {
    // FATAL has its own statement because it does not return; the code below deals with the
    // remaining levels only.
    LOG(FATAL).AtLocation(base_name, line) << message;
  }
  // A level of -1 becomes INFO and 4 becomes ERROR, so an out-of-range number cannot end the
  // process; 1 and 2 pass unchanged.
  const absl::LogSeverity clamped = level <= 0   ? absl::LogSeverity::kInfo
                                    : level >= 4 ? absl::LogSeverity::kError
                                                 : severity;
  LOG(LEVEL(clamped)).AtLocation(base_name, line) << message;
}

bool RawLogPrefix(absl::LogSeverity severity, const char* file, int line, char** buf,
                  int* buf_size) {
  if (severity < tlog::MinLogLevel()) return false;
  // Once logging is initialized, the standard-error threshold applies as well: with a threshold of
  // ERROR, a WARNING is dropped. ERROR and above skip this test.
  if (tlog::IsInitialized() && severity < absl::LogSeverity::kError &&
      severity < tlog::StderrThreshold()) {
    return false;
  }
  const std::string prefix = tlog::FormatLogPrefix(
      severity, absl::Now(), static_cast<uint32_t>(absl::base_internal::GetTID()),
      tlog::Basename(file == nullptr ? "" : file), line, /*raw=*/true);
  // Without room even for a terminator the prefix is left out, but the line is still approved.
  if (*buf_size <= 0) return true;
  // One byte is kept for the terminator. With a size of 10 and a prefix of 30 characters, 9 are
  // copied and a size of 1 remains. The buffer pointer then stands on the terminator, so following
  // text overwrites it.
  const size_t room = static_cast<size_t>(*buf_size) - 1;
  const size_t n = prefix.size() < room ? prefix.size() : room;
  std::memcpy(*buf, prefix.data(), n);
  (*buf)[n] = '\0';
  *buf += n;
  *buf_size -= static_cast<int>(n);
  return true;
}

namespace {

void WriteToStderr(const char* text, void*) {
  // Writing may change errno, which code around a log statement may still need.
  const int saved_errno = errno;
  absl::raw_logging_internal::AsyncSignalSafeWriteToStderr(text, std::strlen(text));
  errno = saved_errno;
}

}  // namespace

void RawLogAbort(const char*, int, const char*, const char*, const char*) {
  // The 1 leaves out this function's frame. The text goes straight to standard error, not through
  // the logging layer.
  DumpStackTrace(1, WriteToStderr, nullptr);
  // Must precede abort, which does not return; the stack has already been written above.
  tlog::SetSuppressFatalStackTrace(true);
  std::abort();
}

}  // namespace logging_internal

namespace {

constexpr int kSeverities = 4;

// Constant initialization lets messages logged by other files' initializers during load be
// counted.
ABSL_CONST_INIT absl::Mutex counter_mutex(absl::kConstInit);
int64_t message_counts[kSeverities] ABSL_GUARDED_BY(counter_mutex) = {};
int64_t byte_counts[kSeverities] ABSL_GUARDED_BY(counter_mutex) = {};

// Keeps the array index within 0 to 3: -1 gives 0 and 7 gives 3. Levels above FATAL thus count as
// FATAL here, whereas InternalLog turns them into ERROR.
int SeverityIndex(absl::LogSeverity severity) {
  const int index = static_cast<int>(severity);
  return index < 0 ? 0 : index >= kSeverities ? kSeverities - 1 : index;
}

// Returns a value only so that a constant's initializer can call it at load.
bool InstallInternalLogHook() {
  absl::raw_logging_internal::RegisterInternalLogFunction(logging_internal::InternalLog);
  return true;
}

bool InstallRawLogHooks() {
  static absl::once_flag once;
  // Registers the pair a single time, however often the function is called.
  absl::call_once(once, [] {
    absl::raw_logging_internal::RegisterLogFilterAndPrefixHook(logging_internal::RawLogPrefix);
    absl::raw_logging_internal::RegisterAbortHook(logging_internal::RawLogAbort);
  });
  return true;
}

[[maybe_unused]] const bool internal_log_hook_installed = InstallInternalLogHook();
[[maybe_unused]] const bool raw_log_hooks_installed = InstallRawLogHooks();

}  // namespace

void MessageCounterSink::Send(const tlog::LogEntry& entry) {
  const int index = SeverityIndex(entry.log_severity());
  // One lock covers both updates, so no reader sees a half-updated counter. Separate calls to
  // MessageCount and ByteCount may still straddle a message.
  absl::MutexLock lock(&counter_mutex);
  ++message_counts[index];
  // The 1 taken off is the final newline: a line of 41 bytes including it adds 40.
  byte_counts[index] +=
      static_cast<int64_t>(entry.text_message_with_prefix_and_newline().size()) - 1;
}

int64_t MessageCounterSink::MessageCount(absl::LogSeverity severity) {
  absl::MutexLock lock(&counter_mutex);
  return message_counts[SeverityIndex(severity)];
}

int64_t MessageCounterSink::ByteCount(absl::LogSeverity severity) {
  absl::MutexLock lock(&counter_mutex);
  return byte_counts[SeverityIndex(severity)];
}

}  // namespace base
