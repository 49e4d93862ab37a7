// mini_sorrelite/base/logging.h
//
// Log statements of the crash-reporting library. A statement builds a
// `logging::LogMessage` that collects one line and emits it when the
// statement ends:
//
//   LOG(ERROR) << "Empty directory path";
//   PLOG(ERROR) << "CreateFile " << path;   // adds ": <system text> (<code>)"
//   CHECK(file_.is_valid());                // FATAL "Check failed: ... . "
//   CHECK_NE(count, kMax);                  // also prints both values
//
// Each line reads
//   [pid:tid:YYYYMMDD,HHMMSS.mmm:SEVERITY file.cc:line] text
// and goes to standard error and/or the debugger, as set with
// `logging::SetLogDestinations`. Until that is called every line is dropped.
// A FATAL message ends in a breakpoint exception, so the process's crash
// handling takes over.

#ifndef MINI_SORRELITE_BASE_LOGGING_H_
#define MINI_SORRELITE_BASE_LOGGING_H_

// tallyhost's logging layer defines macros of the same names.
#ifdef TLOG_LOG_H_
#error "mini_sorrelite/base/logging.h and tlog/log.h define the same macros: include only one"
#endif

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "mini_sorrelite/base/file_path.h"

namespace logging {

using LogSeverity = int;
inline constexpr LogSeverity LOG_VERBOSE = -1;
inline constexpr LogSeverity LOG_INFO = 0;
inline constexpr LogSeverity LOG_WARNING = 1;
inline constexpr LogSeverity LOG_ERROR = 2;
inline constexpr LogSeverity LOG_ERROR_REPORT = 3;
inline constexpr LogSeverity LOG_FATAL = 4;

// Destination bits.
enum LoggingDestination : uint32_t {
  kLogToFile = 1,  // Not written by this library.
  kLogToDebugger = 2,
  kLogToStandardError = 4,
};

struct LogSettings {
  // A set of LoggingDestination bits.
  uint32_t logging_dest = kLogToFile;
};

// Stores the process-wide destination set; always returns true. Call it
// before other threads log (it takes no lock).
bool SetLogDestinations(const LogSettings& settings);

// A hook that sees every finished line (ending in a line feed) before the
// destinations; `message_start` is the offset of the text after the prefix.
// Returning true consumes the line: nothing else happens to it, also for a
// FATAL message. No hook is installed unless a caller sets one.
using LogHandler = bool (*)(LogSeverity severity, const char* file, int line, size_t message_start,
                            const std::string& text);
void SetLogHandler(LogHandler handler);
LogHandler GetLogHandler();

// A Windows error code.
using SystemErrorCode = uint32_t;

// Returns the calling thread's last Windows error code (GetLastError).
SystemErrorCode LastSystemError();

// Returns the system's text for `error` followed by " (<error>)", or
// "Error <n> while retrieving error <error>" when the system has no text.
std::string DescribeSystemError(SystemErrorCode error);

// One log line, emitted by the destructor. The thread's last Windows error
// and errno are the same after the message as before it.
class LogMessage {
 public:
  // `file` must outlive the message (normally __FILE__).
  LogMessage(const char* file, int line, LogSeverity severity);
  // A FATAL message for a failed check; takes ownership of `condition`, the
  // text of the failed condition, and writes "Check failed: <text>. ".
  LogMessage(const char* file, int line, std::string* condition);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  virtual ~LogMessage();

  std::ostream& stream() { return stream_; }
  LogSeverity severity() const { return severity_; }

 private:
  void Init();

  const char* file_;
  const int line_;
  const LogSeverity severity_;
  size_t message_start_ = 0;
  std::ostringstream stream_;
};

// A log line that ends in ": " and DescribeSystemError(error).
class Win32ErrorLogMessage : public LogMessage {
 public:
  Win32ErrorLogMessage(const char* file, int line, LogSeverity severity, SystemErrorCode error);
  ~Win32ErrorLogMessage() override;

 private:
  const SystemErrorCode error_;
};

// Turns a stream expression into void, for the conditional macros.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

// Returns nullptr when `a op b` holds, else a new "<expr> (<a> vs. <b>)".
#define MINI_SORRELITE_DEFINE_CHECK_OP(name, op)                                   \
  template <typename A, typename B>                                                \
  std::string* Check##name##Impl(const A& a, const B& b, const char* expression) { \
    if (a op b) return nullptr;                                                    \
    std::ostringstream out;                                                        \
    out << expression << " (" << a << " vs. " << b << ")";                         \
    return new std::string(out.str());                                             \
  }
MINI_SORRELITE_DEFINE_CHECK_OP(EQ, ==)
MINI_SORRELITE_DEFINE_CHECK_OP(NE, !=)
MINI_SORRELITE_DEFINE_CHECK_OP(LE, <=)
MINI_SORRELITE_DEFINE_CHECK_OP(LT, <)
MINI_SORRELITE_DEFINE_CHECK_OP(GE, >=)
MINI_SORRELITE_DEFINE_CHECK_OP(GT, >)
#undef MINI_SORRELITE_DEFINE_CHECK_OP

}  // namespace logging

#define LOG(severity) ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()

// Logs with the thread's last Windows error, read before the message starts.
#define PLOG(severity)                                                           \
  ::logging::Win32ErrorLogMessage(__FILE__, __LINE__, ::logging::LOG_##severity, \
                                  ::logging::LastSystemError())                  \
      .stream()

#define CHECK(condition) \
  (condition) ? (void)0  \
              : ::logging::LogMessageVoidify() & LOG(FATAL) << "Check failed: " #condition ". "

#define PCHECK(condition) \
  (condition) ? (void)0   \
              : ::logging::LogMessageVoidify() & PLOG(FATAL) << "Check failed: " #condition ". "

// Runs its body at most once, so a hook that consumes the FATAL line cannot
// make it loop.
#define MINI_SORRELITE_CHECK_OP(name, op, a, b)                                       \
  for (std::string* mini_sorrelite_check_result =                                     \
           ::logging::Check##name##Impl((a), (b), #a " " #op " " #b);                 \
       mini_sorrelite_check_result != nullptr; mini_sorrelite_check_result = nullptr) \
  ::logging::LogMessage(__FILE__, __LINE__, mini_sorrelite_check_result).stream()

#define CHECK_EQ(a, b) MINI_SORRELITE_CHECK_OP(EQ, ==, a, b)
#define CHECK_NE(a, b) MINI_SORRELITE_CHECK_OP(NE, !=, a, b)
#define CHECK_LE(a, b) MINI_SORRELITE_CHECK_OP(LE, <=, a, b)
#define CHECK_LT(a, b) MINI_SORRELITE_CHECK_OP(LT, <, a, b)
#define CHECK_GE(a, b) MINI_SORRELITE_CHECK_OP(GE, >=, a, b)
#define CHECK_GT(a, b) MINI_SORRELITE_CHECK_OP(GT, >, a, b)

#endif  // MINI_SORRELITE_BASE_LOGGING_H_
