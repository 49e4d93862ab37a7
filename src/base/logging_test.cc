/*
 * Exercises the logging glue from several sides: what the internal-log hook hands to sinks, how
 * the raw-log prefix is filtered and written, that a fatal raw log ends the process, and how the
 * counter sink adds up. The hook tests register a sink for the length of the test and compare the
 * entries it captured, while the prefix and counter tests call the functions directly. The stderr
 * threshold and the counters outlive a test, so tests put the old value back or compare against a
 * starting value.
 */
#include "base/logging.h"

#include <string>
#include <vector>

#include "absl/base/internal/raw_logging.h"
#include "absl/time/clock.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tlog/globals.h"
#include "tlog/log_entry.h"

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Line {
  absl::LogSeverity severity;
  std::string file;
  int line;
  std::string text;
  bool operator==(const Line& o) const {
    return severity == o.severity && file == o.file && line == o.line && text == o.text;
  }
};

class CapturingSink : public tlog::LogSink {
 public:
  // Registration follows the object's lifetime, so a sink on a test's stack receives only what is
  // logged in that scope.
  CapturingSink() { tlog::AddLogSink(this); }
  ~CapturingSink() override { tlog::RemoveLogSink(this); }
  void Send(const tlog::LogEntry& entry) override {
    lines.push_back({entry.log_severity(), std::string(entry.source_basename()),
                     entry.source_line(), std::string(entry.text_message())});
  }
  std::vector<Line> lines;
};

TEST(InternalLogHookTest, ClampsSeverityAndReportsBaseName) {
  CapturingSink sink;
  // Severities outside the enum are pulled into range: 7 arrives as kError, not kFatal, and -2 as
  // kInfo. The base name is cut after a slash or a backslash.
  logging_internal::InternalLog(static_cast<absl::LogSeverity>(7), "a/b/seven.cc", 7, "seven");
  logging_internal::InternalLog(static_cast<absl::LogSeverity>(-2), "minus.cc", 2, "minus");
  logging_internal::InternalLog(absl::LogSeverity::kWarning, "c:\\src\\win.cc", 3, "warn");
  EXPECT_THAT(sink.lines,
              ElementsAre(Line{absl::LogSeverity::kError, "seven.cc", 7, "seven"},
                          Line{absl::LogSeverity::kInfo, "minus.cc", 2, "minus"},
                          Line{absl::LogSeverity::kWarning, "win.cc", 3, "warn"}));
}

TEST(InternalLogHookTest, IsInstalledAtLoad) {
  CapturingSink sink;
  // Nothing in this test installs the hook, so the captured line shows that Abseil's internal
  // logging already reaches the sinks.
  ABSL_INTERNAL_LOG(WARNING, "through abseil");
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0].text, "through abseil");
  EXPECT_EQ(sink.lines[0].file, "logging_test.cc");
}

TEST(RawLogPrefixTest, FiltersOnceInitializedAndWritesPrefix) {
  tlog::InitializeLog();
  const absl::LogSeverityAtLeast saved = tlog::StderrThreshold();
  tlog::SetStderrThreshold(absl::LogSeverityAtLeast::kError);
  char buffer[256];
  char* buf = buffer;
  int size = sizeof(buffer);
  EXPECT_FALSE(
      logging_internal::RawLogPrefix(absl::LogSeverity::kInfo, "x/raw.cc", 12, &buf, &size));
  EXPECT_FALSE(
      logging_internal::RawLogPrefix(absl::LogSeverity::kWarning, "x/raw.cc", 12, &buf, &size));
  // Rejected calls must not move the cursor, so the accepted call below writes from the start of
  // the buffer.
  EXPECT_EQ(buf, buffer);
  EXPECT_TRUE(
      logging_internal::RawLogPrefix(absl::LogSeverity::kError, "x/raw.cc", 12, &buf, &size));
  const std::string prefix(buffer, buf);
  EXPECT_THAT(prefix, StartsWith("E"));
  EXPECT_THAT(prefix, HasSubstr(" raw.cc:12] RAW: "));
  // The prefix advances `buf` and lowers `size` by the same amount; a 30-byte prefix would leave
  // 226 of the 256 bytes.
  EXPECT_EQ(size, static_cast<int>(sizeof(buffer) - prefix.size()));
  tlog::SetStderrThreshold(saved);
}

TEST(RawLogAbortHookTest, DumpsStackAndAborts) {
  EXPECT_DEATH(ABSL_RAW_LOG(FATAL, "raw fatal %d", 1), "raw fatal 1");
}

TEST(MessageCounterSinkTest, CountsMessagesAndBytesPerSeverity) {
  MessageCounterSink counter;
  const int64_t warnings = MessageCounterSink::MessageCount(absl::LogSeverity::kWarning);
  const int64_t warning_bytes = MessageCounterSink::ByteCount(absl::LogSeverity::kWarning);
  const tlog::LogEntry entry = tlog::LogEntryBuilder::Build(
      "f.cc", 1, absl::LogSeverity::kWarning, absl::Now(), 1, "hello");
  counter.Send(entry);
  counter.Send(entry);
  EXPECT_EQ(MessageCounterSink::MessageCount(absl::LogSeverity::kWarning), warnings + 2);
  // Bytes are counted over the prefixed text without its newline, hence the -1; a 40-byte line
  // adds 39, so 78 for the two sends.
  EXPECT_EQ(MessageCounterSink::ByteCount(absl::LogSeverity::kWarning),
            warning_bytes +
                2 * static_cast<int64_t>(entry.text_message_with_prefix_and_newline().size() - 1));
}

}  // namespace
}  // namespace base
