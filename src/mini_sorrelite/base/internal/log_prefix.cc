// mini_sorrelite/base/internal/log_prefix.cc

#include "mini_sorrelite/base/internal/log_prefix.h"

#include <iomanip>
#include <sstream>

namespace logging {
namespace internal {

// Builds a log line's prefix from plain values, with no clock or process queries. FormatLogPrefix
// streams the fields in order and takes the severity text and the shortened file name from the two
// helpers.
std::string SeverityName(int severity) {
  static const char* const kNames[] = {"INFO", "WARNING", "ERROR", "ERROR_REPORT", "FATAL"};
  // Widened before negation, since negating the smallest int would overflow.
  if (severity < 0) return "VERBOSE" + std::to_string(-static_cast<long long>(severity));
  if (severity < static_cast<int>(sizeof(kNames) / sizeof(kNames[0]))) return kNames[severity];
  return "UNKNOWN";
}

// The result points into `path`, so it lives only as long as that text; a path ending in a
// separator gives an empty string.
const char* SourceBaseName(const char* path) {
  const char* base_name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') base_name = p + 1;
  }
  return base_name;
}

std::string FormatLogPrefix(const LogPrefix& prefix) {
  std::ostringstream out;
  // The fill character persists but setw covers just the next value, so each padded field sets its
  // own width.
  out << '[' << prefix.process_id << ':' << prefix.thread_id << ':' << std::setfill('0')
      << std::setw(4) << prefix.year << std::setw(2) << prefix.month << std::setw(2) << prefix.day
      << ',' << std::setw(2) << prefix.hour << std::setw(2) << prefix.minute << std::setw(2)
      << prefix.second << '.' << std::setw(3) << prefix.millisecond << ':'
      << SeverityName(prefix.severity) << ' ' << SourceBaseName(prefix.file) << ':' << prefix.line
      << "] ";
  return out.str();
}

}  // namespace internal
}  // namespace logging
