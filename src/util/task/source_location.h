// util/task/source_location.h
//
// `util::SourceLocation` names a place in the source (file and line), and a
// status's source-location trace lists the places through which the status
// was passed on, oldest first. The trace travels in the status as a payload
// under `kSourceLocationTraceTypeUrl`; a status that holds neither a message
// nor a payload keeps no trace. The trace is for code that asks for it: the
// texts that log lines and messages show are made by `StatusText`, which
// leaves it out.
//
//   util::AppendSourceLocation(util::SourceLocation::current(), &status);
//   for (const util::SourceLocationEntry& e : util::GetSourceLocationTrace(status)) ...
//   LOG(ERROR) << "Upload failed: " << util::StatusText(status);

#ifndef UTIL_TASK_SOURCE_LOCATION_H_
#define UTIL_TASK_SOURCE_LOCATION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace util {

class SourceLocation {
 public:
  // `file_name` must be a NUL-terminated text of static lifetime (a literal);
  // it may be empty.
  constexpr SourceLocation(const char* file_name, uint32_t line)
      : line_(line), file_name_(file_name) {}

  // The place of the call. As a defaulted argument it names the caller's
  // place, so functions that take a location capture it without help:
  //   void Fail(absl::Status s, SourceLocation loc = SourceLocation::current());
  static constexpr SourceLocation current(const char* file_name = __builtin_FILE(),
                                          uint32_t line = __builtin_LINE()) {
    return SourceLocation(file_name, line);
  }

  constexpr uint32_t line() const { return line_; }
  constexpr const char* file_name() const { return file_name_; }

 private:
  uint32_t line_;
  const char* file_name_;
};

// One entry of a source-location trace. Traces read back from a status own
// their file names.
struct SourceLocationEntry {
  std::string file_name;
  uint32_t line = 0;
  friend bool operator==(const SourceLocationEntry& a, const SourceLocationEntry& b) {
    return a.line == b.line && a.file_name == b.file_name;
  }
};

// Type URL of the payload that holds the trace: one "file:line" entry a line.
extern const absl::string_view kSourceLocationTraceTypeUrl;

// Appends `location` to the trace of `*status`. Does nothing for an OK status
// and for one that has neither a message nor a payload.
void AppendSourceLocation(const SourceLocation& location, absl::Status* status);

// Returns the trace of `status`, oldest entry first; empty when it has none.
std::vector<SourceLocationEntry> GetSourceLocationTrace(const absl::Status& status);

// The text form of `status` as log lines and messages show it: Abseil's form
// ("OK", or the code name, ": ", the message and every payload) without the
// source-location trace.
std::string StatusText(const absl::Status& status);

}  // namespace util

#endif  // UTIL_TASK_SOURCE_LOCATION_H_
