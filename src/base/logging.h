// base/logging.h
//
// Connects Abseil's own diagnostics to the logging layer. At load this file
// installs:
//  - the internal-log hook, through which Abseil and the legacy flag
//    registrar report problems, as ordinary log messages;
//  - a prefix-and-filter hook for Abseil's raw (lock-free) logging, which
//    drops lines the logging layer would drop and writes its line prefix;
//  - an abort hook for raw FATAL messages that dumps the stack to standard
//    error before the process aborts.
// The hooks are exposed here so that they can be called directly.
//
// `MessageCounterSink` counts the messages and bytes logged per severity.

#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <cstdint>
#include <string>

#include "absl/base/log_severity.h"
#include "tlog/log_sink.h"

namespace base {
namespace logging_internal {

// Logs `message` at `severity` (below INFO counts as INFO, above FATAL as
// ERROR) as if from the base name of `file` at `line`. FATAL ends the
// process.
void InternalLog(absl::LogSeverity severity, const char* file, int line,
                 const std::string& message);

// Decides whether a raw log line at `severity` is written and, when it is,
// writes its prefix to `*buf` (room `*buf_size`), advancing both.
bool RawLogPrefix(absl::LogSeverity severity, const char* file, int line, char** buf,
                  int* buf_size);

// Dumps the stack to standard error and aborts. Never returns.
[[noreturn]] void RawLogAbort(const char* file, int line, const char* buf_start,
                              const char* prefix_end, const char* buf_end);

}  // namespace logging_internal

// A log sink that counts, per severity, the messages it receives and the
// bytes of their lines without the final newline. The counts are
// process-wide, shared by every instance.
class MessageCounterSink : public tlog::LogSink {
 public:
  void Send(const tlog::LogEntry& entry) override;

  static int64_t MessageCount(absl::LogSeverity severity);
  static int64_t ByteCount(absl::LogSeverity severity);
};

}  // namespace base

#endif  // BASE_LOGGING_H_
