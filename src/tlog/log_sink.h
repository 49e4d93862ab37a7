// tlog/log_sink.h
//
// `LogSink` receives every log entry at or above the minimum log level once it
// is registered with `AddLogSink`. Sinks are called on the logging thread and
// must be thread-safe; a sink must not log from `Send` (such lines go to
// standard error directly).

#ifndef TLOG_LOG_SINK_H_
#define TLOG_LOG_SINK_H_

#include "tlog/log_entry.h"

namespace tlog {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Send(const LogEntry& entry) = 0;
  // Called before the process ends on a FATAL message or failed check.
  virtual void Flush() {}
};

// Registers `sink`, not owned; it must stay alive until removed. Adding a
// sink twice is a fatal error.
void AddLogSink(LogSink* sink);
// Unregisters `sink`; does nothing for a sink that is not registered.
void RemoveLogSink(LogSink* sink);
// Flushes standard error and every registered sink.
void FlushLogSinks();

}  // namespace tlog

#endif  // TLOG_LOG_SINK_H_
