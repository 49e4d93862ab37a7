/*
 * Formats log messages as a severity name and text on standard error.
 */
#include "ferrun/port/log_entry_writer.h"

#include <iostream>

namespace ferrun {
namespace port {

const char* LogSeverityName(int32_t severity) {
  switch (severity) {
    case kLogInfo:
      return "INFO";
    case kLogWarning:
      return "WARNING";
    case kLogError:
      return "ERROR";
    case kLogFatal:
      return "FATAL";
    case kLogDFatal:
      return "DFATAL";
    // The parameter is a plain integer, so values outside the enum, such as 7 or -1, can arrive
    // here.
    default:
      return "<Unknown severity>";
  }
}

void CerrLogEntryWriter::Write(int32_t severity, const std::string& message) {
  std::cerr << LogSeverityName(severity) << " " << message << "\n";
  // Pushes the line out at once, so it is not lost if the process ends abruptly.
  std::cerr.flush();
}

}  // namespace port
}  // namespace ferrun
