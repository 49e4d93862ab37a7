// tlog/globals.cc

#include "tlog/globals.h"

#include <atomic>

#include "absl/strings/str_format.h"

namespace tlog {
namespace {

// The severities are kept as ints and cast back by their getters. Relaxed order is enough for
// them, since each is read by itself and publishes no other data.
std::atomic<int> min_log_level{static_cast<int>(absl::LogSeverityAtLeast::kInfo)};
std::atomic<int> stderr_threshold{static_cast<int>(absl::LogSeverityAtLeast::kInfo)};
std::atomic<bool> initialized{false};
std::atomic<int> vlog_level{0};
std::atomic<bool> symbolize_stack_trace{true};
std::atomic<int> max_frames_in_stack_trace{128};
std::atomic<bool> suppress_fatal_stack_trace{false};

}  // namespace

absl::LogSeverityAtLeast MinLogLevel() {
  return static_cast<absl::LogSeverityAtLeast>(min_log_level.load(std::memory_order_relaxed));
}
void SetMinLogLevel(absl::LogSeverityAtLeast severity) {
  min_log_level.store(static_cast<int>(severity), std::memory_order_relaxed);
}

absl::LogSeverityAtLeast StderrThreshold() {
  return static_cast<absl::LogSeverityAtLeast>(stderr_threshold.load(std::memory_order_relaxed));
}
void SetStderrThreshold(absl::LogSeverityAtLeast severity) {
  stderr_threshold.store(static_cast<int>(severity), std::memory_order_relaxed);
}

// The acquire load pairs with the release store in InitializeLog: a thread that sees true also
// sees everything written before that call.
bool IsInitialized() { return initialized.load(std::memory_order_acquire); }
void InitializeLog() { initialized.store(true, std::memory_order_release); }

int VLogLevel() { return vlog_level.load(std::memory_order_relaxed); }
void SetVLogLevel(int level) { vlog_level.store(level, std::memory_order_relaxed); }

bool ShouldSymbolizeLogStackTrace() { return symbolize_stack_trace.load(); }
void EnableSymbolizeLogStackTrace(bool on) { symbolize_stack_trace.store(on); }
int MaxFramesInLogStackTrace() { return max_frames_in_stack_trace.load(); }
void SetMaxFramesInLogStackTrace(int max_frames) { max_frames_in_stack_trace.store(max_frames); }

bool SuppressFatalStackTrace() { return suppress_fatal_stack_trace.load(); }
void SetSuppressFatalStackTrace(bool on) { suppress_fatal_stack_trace.store(on); }

// Renders the timestamp in the machine's local time zone and leaves out the year.
std::string FormatLogPrefix(absl::LogSeverity severity, absl::Time timestamp, uint32_t tid,
                            absl::string_view basename, int line, bool raw) {
  const absl::TimeZone local = absl::LocalTimeZone();
  const absl::TimeZone::CivilInfo civil = local.At(timestamp);
  // Whole microseconds only; the rest is cut off, so 0.1234567 s becomes 123456.
  const int64_t micros = absl::ToInt64Microseconds(civil.subsecond);
  // The first letter of the severity name stands for the severity, so WARNING gives W. The thread
  // id is padded to seven places: 1234 gets three leading spaces, while a longer id widens the
  // line.
  return absl::StrFormat("%c%02d%02d %02d:%02d:%02d.%06d %7u %s:%d] %s",
                         absl::LogSeverityName(severity)[0], civil.cs.month(), civil.cs.day(),
                         civil.cs.hour(), civil.cs.minute(), civil.cs.second(), micros, tid,
                         basename, line, raw ? "RAW: " : "");
}

// Accepts both separators on every platform: "a/b\c.cc" gives "c.cc". A path without a separator
// comes back whole, and one that ends in a separator gives an empty view. The result points into
// `path`, so it is valid only as long as those characters are.
absl::string_view Basename(absl::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == absl::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace tlog
