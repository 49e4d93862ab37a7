// tlog/flags.h
//
// Command-line flags of the logging layer. `logtostderr` sends every message
// to standard error instead of log files; code that writes log files learns
// of its value through `SetLogToStderrHandler`.

#ifndef TLOG_FLAGS_H_
#define TLOG_FLAGS_H_

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(bool, logtostderr);

namespace tlog {

// Installs `handler`, called at once with the flag's value and again after
// every change of it. A later call replaces the handler; null removes it.
void SetLogToStderrHandler(void (*handler)(bool to_stderr));

}  // namespace tlog

#endif  // TLOG_FLAGS_H_
