// tlog/internal/output.h
//
// Where every log line goes besides the registered sinks.

#ifndef TLOG_INTERNAL_OUTPUT_H_
#define TLOG_INTERNAL_OUTPUT_H_

#include "tlog/log_entry.h"

namespace tlog {
namespace log_internal {

// Dispatches `entry` to standard error (at or above the threshold), to the
// debugger where the platform has one, and to every registered sink.
void SendToDestinations(const LogEntry& entry);

// Hands one formatted line to an attached debugger (Windows) or does nothing.
void WriteToDebugger(const LogEntry& entry);

}  // namespace log_internal
}  // namespace tlog

#endif  // TLOG_INTERNAL_OUTPUT_H_
