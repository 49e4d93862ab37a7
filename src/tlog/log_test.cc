/*
 * Checks the logging macros from the statement to the sink: what an entry carries, which
 * statements produce one, and where it goes. Most tests register a `ScopedLogCapture`, log, and
 * then compare the captured copies. The level and threshold settings are global to the process, so
 * a test that changes one sets it back before it ends. The prefix test calls the formatting
 * helpers directly and needs no sink.
 */
#include "tlog/log.h"

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/internal/sysinfo.h"
#include "absl/time/clock.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tlog/testing/scoped_log_capture.h"

namespace tlog {
namespace {

using ::testing::ElementsAre;
using ::tlog::testing::CapturedLogEntry;
using ::tlog::testing::ScopedLogCapture;

// gtest's own regular expressions are too simple on Windows; use std::regex.
MATCHER_P(FullyMatches, pattern, "matches " + std::string(pattern)) {
  // `regex_match` must cover the whole string, and `.` does not match a line feed, so patterns for
  // a full line have to spell out the final "\n".
  return std::regex_match(std::string(arg), std::regex(pattern));
}

TEST(LogTest, EntryCarriesSeverityLocationTimeThreadAndText) {
  ScopedLogCapture sink;
  const absl::Time before = absl::Now();
  // Holds the line number of the LOG statement, which must therefore stay directly below.
  const int line = __LINE__ + 1;
  LOG(WARNING) << "queued " << 3 << " items";
  const absl::Time after = absl::Now();

  const std::vector<CapturedLogEntry> entries = sink.entries();
  ASSERT_EQ(entries.size(), 1u);
  const CapturedLogEntry& e = entries[0];
  EXPECT_EQ(e.severity, absl::LogSeverity::kWarning);
  EXPECT_EQ(e.basename, "log_test.cc");
  EXPECT_EQ(e.filename, "tlog/log_test.cc");  // never the build machine's path
  EXPECT_EQ(e.line, line);
  // The entry takes its time while the statement runs, so it must lie between the two readings
  // around it.
  EXPECT_GE(e.time, before);
  EXPECT_LE(e.time, after);
  EXPECT_EQ(e.tid, static_cast<uint32_t>(absl::base_internal::GetTID()));
  EXPECT_EQ(e.text, "queued 3 items");
  EXPECT_THAT(e.formatted, FullyMatches("W[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6} +[0-9]+ "
                                        "log_test\\.cc:[0-9]+\\] queued 3 items\n"));
}

TEST(LogTest, ThreadIdsDifferBetweenThreads) {
  ScopedLogCapture sink;
  LOG(INFO) << "main";
  // Joining before the entries are read makes sure the second one has arrived, and fixes the
  // order: "main" first, then "other".
  std::thread([] { LOG(INFO) << "other"; }).join();
  const std::vector<CapturedLogEntry> entries = sink.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(entries[0].tid, entries[1].tid);
}

TEST(LogTest, AtLocationReportsBaseNameOfAnyPath) {
  ScopedLogCapture sink;
  // The two statements cover both separators, a backslash path and a slash path, and a severity
  // given as a value instead of a macro name.
  LOG(LEVEL(absl::LogSeverity::kError)).AtLocation("C:\\src\\dir\\hook.cc", 240) << "x";
  LOG(INFO).AtLocation("a/b/c.cc", 7) << "y";
  const std::vector<CapturedLogEntry> entries = sink.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].severity, absl::LogSeverity::kError);
  EXPECT_EQ(entries[0].basename, "hook.cc");
  EXPECT_EQ(entries[0].line, 240);
  EXPECT_EQ(entries[1].basename, "c.cc");
}

TEST(LogTest, ConditionalStatements) {
  ScopedLogCapture sink;
  // Each macro use has its own static counter, so the statements in the loop do not disturb each
  // other. Over i = 0 to 6, a rate of 3 logs at 0, 3 and 6.
  for (int i = 0; i < 7; ++i) {
    LOG_IF(INFO, i == 2) << "if " << i;
    LOG_EVERY_N(INFO, 3) << "every3 " << i;
    LOG_EVERY_N(INFO, 0) << "every0 " << i;  // a rate of 0 logs every time
    LOG_FIRST_N(INFO, 2) << "first " << i;
  }
  std::vector<std::string> texts = sink.texts();
  auto count = [&](const std::string& prefix) {
    std::vector<std::string> out;
    // `rfind` with position 0 can only match at the start, so this picks the texts that begin with
    // `prefix`.
    for (const std::string& t : texts)
      if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
  };
  EXPECT_THAT(count("if "), ElementsAre("if 2"));
  EXPECT_THAT(count("every3 "), ElementsAre("every3 0", "every3 3", "every3 6"));
  EXPECT_EQ(count("every0 ").size(), 7u);
  EXPECT_THAT(count("first "), ElementsAre("first 0", "first 1"));
}

TEST(LogTest, ConditionsAreNotEvaluatedTwiceAndNestInIfElse) {
  ScopedLogCapture sink;
  int evaluations = 0;
  // The missing braces are the point: if the macro expanded to a bare `if`, the `else` below would
  // attach to it. Adding braces would make this check worthless.
  if (true)
    LOG_IF(INFO, ++evaluations > 0) << "taken";
  else
    LOG(INFO) << "not taken";
  EXPECT_EQ(evaluations, 1);
  EXPECT_THAT(sink.texts(), ElementsAre("taken"));
}

TEST(LogTest, VerboseLevelAndMinimumLevelFilter) {
  ScopedLogCapture sink;
  // Expects the verbose level to be below 1 when the test starts.
  VLOG(1) << "hidden";
  SetVLogLevel(2);
  VLOG(2) << "shown";
  VLOG(3) << "hidden";
  SetVLogLevel(0);

  SetMinLogLevel(absl::LogSeverityAtLeast::kError);
  LOG(WARNING) << "dropped";
  LOG(ERROR) << "kept";
  SetMinLogLevel(absl::LogSeverityAtLeast::kInfo);
  EXPECT_THAT(sink.texts(), ElementsAre("shown", "kept"));
}

TEST(LogTest, StderrThresholdSelectsWhatReachesStandardError) {
  SetStderrThreshold(absl::LogSeverityAtLeast::kError);
  ::testing::internal::CaptureStderr();
  LOG(INFO) << "quiet line";
  LOG(ERROR) << "loud line";
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Set back before the checks, so the threshold is restored even when they fail.
  SetStderrThreshold(absl::LogSeverityAtLeast::kInfo);
  EXPECT_EQ(err.find("quiet line"), std::string::npos);
  // Matching all of the captured output also proves that nothing besides this one line was
  // written.
  EXPECT_THAT(err, FullyMatches("E[0-9]{4} .* log_test\\.cc:[0-9]+\\] loud line\n"));
}

TEST(LogTest, RemovedSinkReceivesNothing) {
  ScopedLogCapture first;
  {
    // Destroyed at the closing brace, which unregisters it; `first` must go on receiving entries
    // after that.
    ScopedLogCapture second;
    LOG(INFO) << "both";
  }
  LOG(INFO) << "first only";
  EXPECT_THAT(first.texts(), ElementsAre("both", "first only"));
}

TEST(LogPrefixTest, RawMarkerAndFields) {
  // The 42 microseconds must appear as ".000042", padded to six digits. Date and time are matched
  // only as digits, so the result does not depend on the time zone.
  const absl::Time t = absl::FromUnixSeconds(1700000000) + absl::Microseconds(42);
  const std::string prefix =
      FormatLogPrefix(absl::LogSeverity::kError, t, 77, "raw.cc", 12, /*raw=*/true);
  EXPECT_THAT(prefix, FullyMatches("E[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.000042      77 "
                                   "raw\\.cc:12\\] RAW: "));
  // With mixed separators the last one counts, whichever kind it is.
  EXPECT_EQ(Basename("x\\y/z.cc"), "z.cc");
  EXPECT_EQ(Basename("plain.cc"), "plain.cc");
}

}  // namespace
}  // namespace tlog
