// tlog/globals.h
//
// Process-wide switches of the logging layer: which severities are logged at
// all, which reach standard error, the verbose level, whether logging has been
// initialised, and the switches for stack traces in fatal messages. All are
// safe to read and set from any thread.

#ifndef TLOG_GLOBALS_H_
#define TLOG_GLOBALS_H_

#include <cstdint>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"

namespace tlog {

// Messages below this severity are dropped entirely. Default INFO.
absl::LogSeverityAtLeast MinLogLevel();
void SetMinLogLevel(absl::LogSeverityAtLeast severity);

// Messages at or above this severity are written to standard error. Default
// INFO, so every logged message reaches standard error.
absl::LogSeverityAtLeast StderrThreshold();
void SetStderrThreshold(absl::LogSeverityAtLeast severity);

// Whether `InitializeLog` has run. Some hooks filter more once it has.
bool IsInitialized();
void InitializeLog();

// VLOG(n) writes when n is at most this level. Default 0.
int VLogLevel();
void SetVLogLevel(int level);

// Stack traces appended to FATAL messages: whether their frames are
// symbolized (default true) and how many frames they show (default 128).
bool ShouldSymbolizeLogStackTrace();
void EnableSymbolizeLogStackTrace(bool on);
int MaxFramesInLogStackTrace();
void SetMaxFramesInLogStackTrace(int max_frames);

// Whether a FATAL message's own stack trace is left out (for callers that
// dumped one themselves before ending the process). Default false.
bool SuppressFatalStackTrace();
void SetSuppressFatalStackTrace(bool on);

// The line prefix: severity letter, month and day, time with microseconds,
// thread id, base file name and line, as in
//   "I1226 04:30:00.123456    1234 file.cc:42] "
// `raw` adds the marker "RAW: " used by lock-free raw logging.
std::string FormatLogPrefix(absl::LogSeverity severity, absl::Time timestamp, uint32_t tid,
                            absl::string_view basename, int line, bool raw = false);

// The part of `path` after its last '/' or '\\'.
absl::string_view Basename(absl::string_view path);

}  // namespace tlog

#endif  // TLOG_GLOBALS_H_
