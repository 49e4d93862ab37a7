// mini_sorrelite/base/internal/log_prefix.h
//
// The prefix of a log line, built from plain values so that it can be
// formatted for any process, thread and clock reading:
//
//   [pid:tid:YYYYMMDD,HHMMSS.mmm:SEVERITY file.cc:123] message

#ifndef MINI_SORRELITE_BASE_INTERNAL_LOG_PREFIX_H_
#define MINI_SORRELITE_BASE_INTERNAL_LOG_PREFIX_H_

#include <cstdint>
#include <string>

namespace logging {
namespace internal {

struct LogPrefix {
  uint32_t process_id = 0;
  uint32_t thread_id = 0;
  // Local time.
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  // 0 INFO to 4 FATAL; a negative value -n is verbose level n.
  int severity = 0;
  // The source file path; only its part after the last separator is written.
  const char* file = "";
  int line = 0;
};

// Returns the name of `severity`: "INFO", "WARNING", "ERROR", "ERROR_REPORT",
// "FATAL", or "VERBOSE" and n for -n.
std::string SeverityName(int severity);

// Returns the part of `path` after its last backslash or slash.
const char* SourceBaseName(const char* path);

// Returns the prefix text, ending in "] ".
std::string FormatLogPrefix(const LogPrefix& prefix);

}  // namespace internal
}  // namespace logging

#endif  // MINI_SORRELITE_BASE_INTERNAL_LOG_PREFIX_H_
