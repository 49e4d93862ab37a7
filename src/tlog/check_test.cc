/*
 * Covers both outcomes of the check macros. EXPECT_EXIT runs each failing statement in a child
 * process, then compares how that process ended and what it wrote to standard error with the
 * expected status and pattern. Passing checks run in the test process itself, where a counter
 * shows how often their arguments are evaluated.
 */
#include "tlog/check.h"

#include <csignal>
#include <string>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "tlog/log.h"
#include "tlog/log_sink.h"

namespace tlog {
namespace {

// A FATAL message ends the process through abort(): status 3 on Windows,
// SIGABRT elsewhere.
#ifdef _WIN32
const auto kAborted = testing::ExitedWithCode(3);
#else
const auto kAborted = testing::KilledBySignal(SIGABRT);
#endif

TEST(CheckDeathTest, FailedChecksEndTheProcessWithTheirText) {
  EXPECT_EXIT(CHECK(1 + 1 == 3) << "math", kAborted,
              "check_test\\.cc:.*\\] Check failed: 1 \\+ 1 == 3 math");
  // Named operands show that the message carries both the source text and the values.
  const int a = 1, b = 2;
  EXPECT_EXIT(CHECK_EQ(a, b), kAborted, "Check failed: a == b \\(1 vs\\. 2\\) ");
  EXPECT_EXIT(CHECK_LT(b, a) << "order", kAborted, "Check failed: b < a \\(2 vs\\. 1\\) order");
  EXPECT_EXIT(CHECK_OK(absl::InternalError("boom")), kAborted,
              "Check failed: absl::InternalError\\(\"boom\"\\) is OK \\(INTERNAL: boom\\)");
  EXPECT_EXIT(LOG(FATAL) << "fatal text", kAborted, "\\] fatal text");
}

TEST(CheckDeathTest, QuietChecksExitWithStatusOne) {
  EXPECT_EXIT(QCHECK(false) << "quiet", testing::ExitedWithCode(1), "Check failed: false quiet");
  EXPECT_EXIT(QCHECK_NE(1, 1), testing::ExitedWithCode(1), "Check failed: 1 != 1 \\(1 vs\\. 1\\)");
}

// Remembers the last message and prints it only on Flush, which makes the flush visible to the
// death test's pattern on standard error.
class FlushRecordingSink : public LogSink {
 public:
  void Send(const LogEntry& entry) override { last_ = std::string(entry.text_message()); }
  void Flush() override { std::fprintf(stderr, "flushed after: %s\n", last_.c_str()); }

 private:
  std::string last_;
};

TEST(CheckDeathTest, FatalFlushesSinksBeforeEnding) {
  // The pattern can match only if Send delivered the message before Flush ran, and both came
  // before the abort.
  EXPECT_EXIT(
      {
        static FlushRecordingSink sink;
        AddLogSink(&sink);
        LOG(FATAL) << "going down";
      },
      kAborted, "flushed after: going down");
}

TEST(CheckTest, PassingChecksEvaluateArgumentsOnceAndLogNothing) {
  int calls = 0;
  auto next = [&] { return ++calls; };
  CHECK(next() == 1);
  CHECK_EQ(next(), 2);
  // CHECK_GE would also accept a higher count, so a second evaluation here shows only in the final
  // value of `calls`.
  CHECK_GE(next(), 3) << "unused";
  CHECK_OK(absl::OkStatus());
  DCHECK(next() == 100);  // compiled, never evaluated in release builds
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace tlog
