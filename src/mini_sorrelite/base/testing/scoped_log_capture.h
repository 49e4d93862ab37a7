// mini_sorrelite/base/testing/scoped_log_capture.h
//
// `base::testing::ScopedLogCapture` collects the lines that the library's
// logging emits while it exists, instead of writing them anywhere. FATAL
// messages are collected too and then do not stop the process, so tests can
// check fatal texts; code that would go on after a real FATAL must not rely
// on this. One capture at a time.
//
//   base::testing::ScopedLogCapture capture;
//   EXPECT_FALSE(tumbrex::LoggingUnlockFile(file));
//   EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith("UnlockFileEx: ")));

#ifndef MINI_SORRELITE_BASE_TESTING_SCOPED_LOG_CAPTURE_H_
#define MINI_SORRELITE_BASE_TESTING_SCOPED_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <vector>

#include "mini_sorrelite/base/logging.h"

namespace base {
namespace testing {

struct CapturedLogLine {
  logging::LogSeverity severity;
  int line;
  // The whole line, prefix and line feed included.
  std::string text;
  // The text after the prefix, without the line feed.
  std::string message;
};

class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  ~ScopedLogCapture();

  std::vector<CapturedLogLine> Lines() const;
  // The message texts of Lines().
  std::vector<std::string> Messages() const;

 private:
  static bool Handle(logging::LogSeverity severity, const char* file, int line,
                     size_t message_start, const std::string& text);

  logging::LogHandler previous_;
  mutable std::mutex mutex_;
  std::vector<CapturedLogLine> lines_;
};

}  // namespace testing
}  // namespace base

#endif  // MINI_SORRELITE_BASE_TESTING_SCOPED_LOG_CAPTURE_H_
