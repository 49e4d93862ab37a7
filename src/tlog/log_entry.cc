// tlog/log_entry.cc

#include "tlog/log_entry.h"

#include "absl/strings/str_cat.h"
#include "tlog/globals.h"

namespace tlog {

LogEntry LogEntryBuilder::Build(absl::string_view file, int line, absl::LogSeverity severity,
                                absl::Time timestamp, LogEntry::tid_t tid,
                                absl::string_view text) {
  LogEntry entry;
  entry.full_filename_ = file;
  entry.base_filename_ = Basename(file);
  entry.line_ = line;
  entry.severity_ = severity;
  entry.timestamp_ = timestamp;
  entry.tid_ = tid;
  entry.formatted_ = FormatLogPrefix(severity, timestamp, tid, entry.base_filename_, line);
  // The prefix goes in first and its length is kept, so that `text_message()` can cut the message
  // out later. With a 40-byte prefix and the text "abc", `formatted_` ends up 44 bytes long and
  // `text_message()` returns the 3 bytes from offset 40.
  entry.prefix_length_ = entry.formatted_.size();
  absl::StrAppend(&entry.formatted_, text, "\n");
  return entry;
}

}  // namespace tlog
