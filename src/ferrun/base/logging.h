// logging.h: log lines and checks of the network library.
//
// Log lines go through the process-wide log-entry writer to standard error as
// "<SEVERITY> [<source file>:<line>] <message>", where the source file is the
// path below src/. A FATAL line dumps the stack and ends the process at a
// breakpoint; a failed FERRUN_CHECK_NOTNULL dumps the stack and aborts.
//
//   FERRUN_LOG(WARNING) << "Network error: " << code;
//   FERRUN_CHECK(handle != 0) << "Couldn't open the session.";

#ifndef FERRUN_BASE_LOGGING_H_
#define FERRUN_BASE_LOGGING_H_

#include <cstdint>
#include <sstream>
#include <string>

#include "ferrun/port/log_entry_writer.h"

namespace ferrun {
namespace base {

// Severity constants for FERRUN_LOG(<name>).
inline constexpr int32_t kSeverityINFO = port::kLogInfo;
inline constexpr int32_t kSeverityWARNING = port::kLogWarning;
inline constexpr int32_t kSeverityERROR = port::kLogError;
inline constexpr int32_t kSeverityFATAL = port::kLogFatal;
inline constexpr int32_t kSeverityDFATAL = port::kLogDFatal;

// One log line under construction; written when it is destroyed.
class LogMessage {
 public:
  // How a message ends after it was written.
  enum class Ending {
    kNormal,       // FATAL: stack dump and breakpoint; others: nothing more
    kCheckFailed,  // stack dump at the message's severity, then abort()
  };

  LogMessage(const char* file, int line, int32_t severity, Ending ending = Ending::kNormal);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  std::ostream& stream() { return stream_; }

 private:
  int32_t severity_;
  Ending ending_;
  std::ostringstream stream_;
};

// "<check name> failed: expression='<expression text>' ".
std::string CheckFailureText(const char* check_name, const char* expression_text);

// Writes "Dumping stack:\n", the current stack's text form and "\n" as one
// message of `severity`.
void DumpStack(int32_t severity);

// Returns `pointer`; when it is null, logs the failed "CHECK_NOTNULL" check
// with `expression_text`, dumps the stack and aborts.
template <typename T>
T* CheckNotNull(const char* expression_text, T* pointer);

namespace internal {
[[noreturn]] void FailCheckNotNull(const char* expression_text);
}  // namespace internal

template <typename T>
T* CheckNotNull(const char* expression_text, T* pointer) {
  if (pointer == nullptr) internal::FailCheckNotNull(expression_text);
  return pointer;
}

// Lets the macros below turn a stream expression into a statement.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

}  // namespace base
}  // namespace ferrun

#define FERRUN_LOG(severity) \
  ::ferrun::base::LogMessage(__FILE__, __LINE__, ::ferrun::base::kSeverity##severity).stream()

// Logs the check text and the streamed message at FATAL when `condition` is
// false. The expression text is the condition in double quotes.
#define FERRUN_CHECK(condition)                                               \
  (condition) ? (void)0                                                       \
              : ::ferrun::base::LogMessageVoidify() &                         \
                    FERRUN_LOG(FATAL) << ::ferrun::base::CheckFailureText(    \
                        "CHECK", "\"" #condition "\"")

#endif  // FERRUN_BASE_LOGGING_H_
