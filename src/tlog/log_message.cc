// tlog/log_message.cc

#include "tlog/internal/log_message.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "absl/base/internal/sysinfo.h"
#include "absl/debugging/stacktrace.h"
#include "absl/debugging/symbolize.h"
#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "tlog/check.h"
#include "tlog/globals.h"
#include "tlog/internal/output.h"
#include "tlog/log_sink.h"

namespace tlog {
namespace log_internal {
namespace {

// Writes the calling thread's stack to standard error, as configured.
void WriteStackTrace() {
  constexpr int kMaxFrames = 256;
  void* frames[kMaxFrames];
  // Clamped to the size of `frames`: a setting of 300 gives 256, and a negative one gives 0, which
  // prints the heading alone.
  const int limit = std::max(0, std::min(kMaxFrames, MaxFramesInLogStackTrace()));
  const int depth = absl::GetStackTrace(frames, limit, /*skip_count=*/2);
  const bool symbolize = ShouldSymbolizeLogStackTrace();
  if (symbolize) absl::InitializeSymbolizer(nullptr);
  std::fputs("*** Check failure stack trace: ***\n", stderr);
  for (int i = 0; i < depth; ++i) {
    char name[512];
    // `name` is filled only when symbolizing is on and succeeds, so it must not be read unless
    // `found` is true.
    const bool found = symbolize && absl::Symbolize(frames[i], name, sizeof(name));
    std::fprintf(stderr, "    @ %p  %s\n", frames[i], found ? name : "(unknown)");
  }
  std::fflush(stderr);
}

}  // namespace

LogMessage::LogMessage(const char* file, int line, absl::LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

// The temporary made by a logging statement dies at the end of that statement, after all `<<`
// operands have been streamed; this is what sends the entry.
LogMessage::~LogMessage() { Flush(); }

LogMessage& LogMessage::AtLocation(absl::string_view file, int line) {
  file_ = file;
  line_ = line;
  return *this;
}

LogMessage& LogMessage::NoStackTrace() {
  stack_trace_ = false;
  return *this;
}

void LogMessage::Flush() {
  // A message is sent at most once, even if `Flush()` has already run when the destructor calls
  // it.
  if (sent_) return;
  sent_ = true;
  // A FATAL entry passes whatever the minimum level is, so the reason for ending the process is
  // not filtered away.
  if (severity_ < MinLogLevel() && severity_ != absl::LogSeverity::kFatal) return;
  const std::string text = stream_.str();
  const LogEntry entry = LogEntryBuilder::Build(
      file_, line_, severity_, absl::Now(),
      static_cast<LogEntry::tid_t>(absl::base_internal::GetTID()), text);
  SendToDestinations(entry);
  // The trace comes after the entry has been sent, so on standard error it follows the message it
  // belongs to.
  if (severity_ == absl::LogSeverity::kFatal && stack_trace_ && !SuppressFatalStackTrace()) {
    WriteStackTrace();
  }
}

// Does not return. Sinks are flushed first because neither exit below runs destructors, so
// anything they still buffer would be lost. The quiet way ends with exit code 1, the other through
// `abort()`.
void LogMessage::Die(bool quiet) {
  FlushLogSinks();
  if (quiet) std::_Exit(1);
  std::abort();
}

LogMessageFatal::LogMessageFatal(const char* file, int line)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {}

LogMessageFatal::LogMessageFatal(const char* file, int line, absl::string_view failure)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  // Streamed first, so whatever the failed statement adds with `<<` follows the failure text.
  stream_ << failure;
}

LogMessageFatal::~LogMessageFatal() {
  // Must be called here rather than left to the base destructor: `Die()` does not return, so
  // `~LogMessage()` is never reached.
  Flush();
  Die(/*quiet=*/false);
}

LogMessageQuietlyFatal::LogMessageQuietlyFatal(const char* file, int line)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  stack_trace_ = false;
}

LogMessageQuietlyFatal::LogMessageQuietlyFatal(const char* file, int line,
                                               absl::string_view failure)
    : LogMessageQuietlyFatal(file, line) {
  stream_ << failure;
}

LogMessageQuietlyFatal::~LogMessageQuietlyFatal() {
  Flush();
  Die(/*quiet=*/true);
}

// `fetch_add` gives each caller its own ticket, so relaxed order is enough. With n = 3 the tickets
// 0, 3 and 6 log, while 1, 2, 4 and 5 do not.
bool ShouldLogEveryN(std::atomic<uint32_t>& counter, int n) {
  const uint32_t rate = n < 1 ? 1u : static_cast<uint32_t>(n);
  return counter.fetch_add(1, std::memory_order_relaxed) % rate == 0;
}

bool ShouldLogFirstN(std::atomic<uint32_t>& counter, int n) {
  if (n < 1) return false;
  uint32_t seen = counter.load(std::memory_order_relaxed);
  while (seen < static_cast<uint32_t>(n)) {
    // The counter is raised only while it is below n, so it stops at n and cannot wrap round and
    // start logging again. A failed exchange reloads `seen`, and the loop then tests the new
    // value.
    if (counter.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

// Null means the status is OK, so the string is built only on failure. The trailing space
// separates it from text streamed after it.
std::unique_ptr<std::string> CheckOkImpl(const absl::Status& status, const char* text) {
  if (status.ok()) return nullptr;
  return std::make_unique<std::string>(
      absl::StrFormat("Check failed: %s is OK (%s) ", text, status.ToString()));
}

}  // namespace log_internal
}  // namespace tlog
