// tlog/log.h
//
// Logging statements with a stream interface:
//
//   LOG(INFO) << "Loaded " << n << " records";
//   LOG_IF(WARNING, queue.size() > limit) << "Queue is long";
//   LOG_EVERY_N(ERROR, 100) << "Upload failed";
//   VLOG(2) << "Details";
//   LOG(LEVEL(severity)).AtLocation(file, line) << text;
//
// Severities are INFO, WARNING, ERROR and FATAL (QFATAL quietly); a FATAL
// statement flushes every sink and ends the process. Each statement becomes
// one `tlog::LogEntry` for the registered sinks (see log_sink.h); by default
// lines go to standard error and, on Windows, to the debugger.
//
// Why this layer exists: tallyhost logs through Abseil-style LOG and CHECK
// statements with sinks, but the Abseil release it builds with has no
// logging library. This layer is that library for tallyhost's code only.
// Faultcatch's code logs through mini_sorrelite/base/logging.h, which defines
// macros of the same names with another line format and another fatal path;
// the two headers must never meet in one file, and including both is an
// error.

#ifndef TLOG_LOG_H_
#define TLOG_LOG_H_

#ifdef MINI_SORRELITE_BASE_LOGGING_H_
#error "tlog/log.h and mini_sorrelite/base/logging.h define the same macros: include only one"
#endif

#include <atomic>
#include <cstdint>

#include "tlog/globals.h"
#include "tlog/internal/log_message.h"

#define LOG(severity) TLOG_INTERNAL_MESSAGE_##severity

#define LOG_IF(severity, condition) \
  TLOG_INTERNAL_CONDITION(condition) TLOG_INTERNAL_MESSAGE_##severity

// Logs the 1st, (n+1)th, (2n+1)th... time the statement runs. n < 1 counts
// as 1.
#define LOG_EVERY_N(severity, n)                                                       \
  TLOG_INTERNAL_CONDITION(([](int tlog_n) {                                            \
    static std::atomic<uint32_t> tlog_counter{0};                                      \
    return ::tlog::log_internal::ShouldLogEveryN(tlog_counter, tlog_n);                \
  })(n))                                                                               \
  TLOG_INTERNAL_MESSAGE_##severity

// Logs the first n times the statement runs.
#define LOG_FIRST_N(severity, n)                                                       \
  TLOG_INTERNAL_CONDITION(([](int tlog_n) {                                            \
    static std::atomic<uint32_t> tlog_counter{0};                                      \
    return ::tlog::log_internal::ShouldLogFirstN(tlog_counter, tlog_n);                \
  })(n))                                                                               \
  TLOG_INTERNAL_MESSAGE_##severity

// Verbose INFO message, written when `verbose_level` <= tlog::VLogLevel().
#define VLOG(verbose_level) \
  TLOG_INTERNAL_CONDITION((verbose_level) <= ::tlog::VLogLevel()) TLOG_INTERNAL_MESSAGE_INFO

#define VLOG_IS_ON(verbose_level) ((verbose_level) <= ::tlog::VLogLevel())

#endif  // TLOG_LOG_H_
