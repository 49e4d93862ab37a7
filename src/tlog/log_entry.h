// tlog/log_entry.h
//
// A `LogEntry` is one log statement as the registered `LogSink`s see it: its
// severity, source location, time, thread and text. Entries are built by the
// logging macros and live only for the duration of `LogSink::Send`.

#ifndef TLOG_LOG_ENTRY_H_
#define TLOG_LOG_ENTRY_H_

#include <cstdint>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"

namespace tlog {

class LogEntry {
 public:
  using tid_t = uint32_t;

  // Source file as the compiler gave it (relative to the source root).
  absl::string_view source_filename() const { return full_filename_; }
  // The part of the file name after its last '/' or '\\'.
  absl::string_view source_basename() const { return base_filename_; }
  int source_line() const { return line_; }

  absl::LogSeverity log_severity() const { return severity_; }
  absl::Time timestamp() const { return timestamp_; }
  tid_t tid() const { return tid_; }

  // The message text alone, without prefix or trailing newline.
  absl::string_view text_message() const {
    return absl::string_view(formatted_).substr(prefix_length_,
                                                formatted_.size() - prefix_length_ - 1);
  }
  // Prefix, message text and one trailing newline: the line as written.
  absl::string_view text_message_with_prefix_and_newline() const { return formatted_; }

 private:
  friend class LogEntryBuilder;
  LogEntry() = default;

  absl::string_view full_filename_;
  absl::string_view base_filename_;
  int line_ = 0;
  absl::LogSeverity severity_ = absl::LogSeverity::kInfo;
  absl::Time timestamp_;
  tid_t tid_ = 0;
  std::string formatted_;
  size_t prefix_length_ = 0;
};

// Builds entries; used by the logging machinery and by tests of sinks.
class LogEntryBuilder {
 public:
  static LogEntry Build(absl::string_view file, int line, absl::LogSeverity severity,
                        absl::Time timestamp, LogEntry::tid_t tid, absl::string_view text);
};

}  // namespace tlog

#endif  // TLOG_LOG_ENTRY_H_
