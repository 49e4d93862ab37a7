// tlog/internal/log_message.h
//
// The objects behind the logging macros: a `LogMessage` collects streamed
// text and hands one entry to the sinks when it is destroyed. Not for direct
// use; include "tlog/log.h" or "tlog/check.h".

#ifndef TLOG_INTERNAL_LOG_MESSAGE_H_
#define TLOG_INTERNAL_LOG_MESSAGE_H_

#include <atomic>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "absl/base/attributes.h"
#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"

namespace tlog {
namespace log_internal {

class LogMessage {
 public:
  LogMessage(const char* file, int line, absl::LogSeverity severity);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  // Reports the statement at another source location (base name is taken).
  LogMessage& AtLocation(absl::string_view file, int line);
  // Leaves the stack trace out of a FATAL message.
  LogMessage& NoStackTrace();

  template <typename T>
  LogMessage& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }
  LogMessage& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    stream_ << manipulator;
    return *this;
  }
  std::ostream& stream() { return stream_; }

 protected:
  // Sends the entry now; for FATAL severity also ends the process.
  void Flush();
  // Ends the process after a FATAL message: flushes, then aborts (or exits
  // with status 1 for quiet fatal messages).
  [[noreturn]] static void Die(bool quiet);

  absl::string_view file_;
  int line_;
  absl::LogSeverity severity_;
  bool stack_trace_ = true;
  bool sent_ = false;
  std::ostringstream stream_;
};

// FATAL messages and failed checks: never return.
class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line);
  LogMessageFatal(const char* file, int line, absl::string_view failure);
  [[noreturn]] ~LogMessageFatal();
};

// QFATAL and failed QCHECKs: end the process with exit status 1, no stack
// trace and no abort.
class LogMessageQuietlyFatal : public LogMessage {
 public:
  LogMessageQuietlyFatal(const char* file, int line);
  LogMessageQuietlyFatal(const char* file, int line, absl::string_view failure);
  [[noreturn]] ~LogMessageQuietlyFatal();
};

// Turns the streaming expression of a conditional macro into void, so that
// `cond ? (void)0 : Voidify() && LogMessage(...) << x` type-checks.
struct Voidify {
  void operator&&(const LogMessage&) const {}
};

// Counters of LOG_EVERY_N and LOG_FIRST_N. A rate below 1 counts as 1.
bool ShouldLogEveryN(std::atomic<uint32_t>& counter, int n);
bool ShouldLogFirstN(std::atomic<uint32_t>& counter, int n);

}  // namespace log_internal
}  // namespace tlog

#define TLOG_INTERNAL_SEVERITY_INFO ::absl::LogSeverity::kInfo
#define TLOG_INTERNAL_SEVERITY_WARNING ::absl::LogSeverity::kWarning
#define TLOG_INTERNAL_SEVERITY_ERROR ::absl::LogSeverity::kError

#define TLOG_INTERNAL_MESSAGE_INFO \
  ::tlog::log_internal::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kInfo)
#define TLOG_INTERNAL_MESSAGE_WARNING \
  ::tlog::log_internal::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kWarning)
#define TLOG_INTERNAL_MESSAGE_ERROR \
  ::tlog::log_internal::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kError)
#define TLOG_INTERNAL_MESSAGE_FATAL ::tlog::log_internal::LogMessageFatal(__FILE__, __LINE__)
#define TLOG_INTERNAL_MESSAGE_QFATAL \
  ::tlog::log_internal::LogMessageQuietlyFatal(__FILE__, __LINE__)
// LOG(LEVEL(severity)) takes a run-time severity.
#define TLOG_INTERNAL_MESSAGE_LEVEL(severity) \
  ::tlog::log_internal::LogMessage(__FILE__, __LINE__, severity)

#define TLOG_INTERNAL_CONDITION(condition) \
  switch (0)                               \
  case 0:                                  \
  default:                                 \
    !(condition) ? (void)0 : ::tlog::log_internal::Voidify()&&

#endif  // TLOG_INTERNAL_LOG_MESSAGE_H_
