// tlog/testing/scoped_log_capture.cc

#include "tlog/testing/scoped_log_capture.h"

#include <utility>

namespace tlog {
namespace testing {

// Registered in the body, when `mutex_` and `entries_` already exist, because another thread may
// call `Send` at once.
ScopedLogCapture::ScopedLogCapture() { AddLogSink(this); }

// Unregisters before the members are destroyed; `RemoveLogSink` waits for any `Send` still
// running.
ScopedLogCapture::~ScopedLogCapture() { RemoveLogSink(this); }

void ScopedLogCapture::Send(const LogEntry& entry) {
  // The entry lives only during this call, so its strings are copied, and before locking to keep
  // the lock short.
  CapturedLogEntry captured{entry.log_severity(),
                            std::string(entry.source_filename()),
                            std::string(entry.source_basename()),
                            entry.source_line(),
                            entry.timestamp(),
                            entry.tid(),
                            std::string(entry.text_message()),
                            std::string(entry.text_message_with_prefix_and_newline())};
  absl::MutexLock lock(&mutex_);
  entries_.push_back(std::move(captured));
}

std::vector<CapturedLogEntry> ScopedLogCapture::entries() const {
  absl::MutexLock lock(&mutex_);
  return entries_;
}

std::vector<std::string> ScopedLogCapture::texts() const {
  std::vector<std::string> texts;
  // `entries()` returns a copy, so moving the texts out leaves the captured entries intact.
  for (CapturedLogEntry& entry : entries()) texts.push_back(std::move(entry.text));
  return texts;
}

}  // namespace testing
}  // namespace tlog
