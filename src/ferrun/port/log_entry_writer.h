// log_entry_writer.h: the back end that the network library's log lines go to.
//
// A `LogEntryWriter` receives finished log messages with their severity. The
// only writer, `CerrLogEntryWriter`, puts each one on standard error as the
// severity's name, one space and the message, followed by a line end.

#ifndef FERRUN_PORT_LOG_ENTRY_WRITER_H_
#define FERRUN_PORT_LOG_ENTRY_WRITER_H_

#include <cstdint>
#include <string>

namespace ferrun {
namespace port {

// Severities of the network library's log lines.
enum LogSeverity : int32_t {
  kLogInfo = 0,
  kLogWarning = 1,
  kLogError = 2,
  kLogFatal = 3,
  kLogDFatal = 4,
};

// Returns "INFO", "WARNING", "ERROR", "FATAL" or "DFATAL" for the severities
// above and "<Unknown severity>" for any other value.
const char* LogSeverityName(int32_t severity);

// Abstract log back end.
class LogEntryWriter {
 public:
  virtual ~LogEntryWriter() = default;
  // Writes one finished message of the given severity.
  virtual void Write(int32_t severity, const std::string& message) = 0;
};

// Writes "<severity name> <message>\n" to std::cerr.
class CerrLogEntryWriter : public LogEntryWriter {
 public:
  void Write(int32_t severity, const std::string& message) override;
};

}  // namespace port
}  // namespace ferrun

#endif  // FERRUN_PORT_LOG_ENTRY_WRITER_H_
