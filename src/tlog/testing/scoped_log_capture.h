// tlog/testing/scoped_log_capture.h
//
// `tlog::testing::ScopedLogCapture` collects every log entry that reaches the
// registered sinks while it exists, so a test can check what was logged. It
// registers itself on construction and unregisters on destruction; several
// captures may be alive at once, and each sees every entry logged during its
// own lifetime. Thread-safe.
//
//   tlog::testing::ScopedLogCapture capture;
//   LOG(WARNING) << "queued " << 3 << " items";
//   EXPECT_THAT(capture.texts(), ElementsAre("queued 3 items"));

#ifndef TLOG_TESTING_SCOPED_LOG_CAPTURE_H_
#define TLOG_TESTING_SCOPED_LOG_CAPTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "tlog/log_entry.h"
#include "tlog/log_sink.h"

namespace tlog {
namespace testing {

// A copy of one log entry.
struct CapturedLogEntry {
  absl::LogSeverity severity;
  std::string filename;
  std::string basename;
  int line;
  absl::Time time;
  uint32_t tid;
  // The message alone.
  std::string text;
  // The whole line: prefix, message and line feed.
  std::string formatted;
};

class ScopedLogCapture final : public LogSink {
 public:
  ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  ~ScopedLogCapture() override;

  void Send(const LogEntry& entry) override;

  // The entries captured so far, in the order they were logged.
  std::vector<CapturedLogEntry> entries() const;
  // The message texts of `entries()`.
  std::vector<std::string> texts() const;

 private:
  mutable absl::Mutex mutex_;
  std::vector<CapturedLogEntry> entries_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace testing
}  // namespace tlog

#endif  // TLOG_TESTING_SCOPED_LOG_CAPTURE_H_
