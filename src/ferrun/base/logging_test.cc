/*
 * Checks the exact text of log lines and the way fatal ones end the process. Ordinary lines are
 * compared with captured standard error, while fatal ones run in death tests, where the statement
 * must end its process with matching output.
 */
#include "ferrun/base/logging.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ferrun {
namespace base {
namespace {

TEST(LoggingTest, LineCarriesSeverityFileLineAndText) {
  testing::internal::CaptureStderr();
  // Holds the number of the next line, so the two lines must stay adjacent.
  const int line = __LINE__ + 1;
  FERRUN_LOG(WARNING) << "Network error: " << 503;
  // Severity 7 has no name, so a placeholder is printed for it; the line number 12 is passed in by
  // hand.
  LogMessage(__FILE__, 12, 7).stream() << "odd";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING [ferrun/base/logging_test.cc:" + std::to_string(line) +
                "] Network error: 503\n<Unknown severity> [ferrun/base/logging_test.cc:12] odd\n");
}

TEST(LoggingTest, CheckFailureText) {
  EXPECT_EQ(CheckFailureText("CHECK", "\"x != 0\""), "CHECK failed: expression='\"x != 0\"' ");
}

TEST(LoggingTest, PassingCheckLogsNothing) {
  testing::internal::CaptureStderr();
  int handle = 1;
  // The condition holds, so the streamed text isn't even evaluated.
  FERRUN_CHECK(handle != 0) << "not printed";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(CheckNotNull("'p' Must be non NULL", &handle), &handle);
}

using testing::AllOf;
using testing::HasSubstr;

TEST(LoggingDeathTest, FatalDumpsTheStackAndStops) {
  int handle = 0;
  EXPECT_DEATH(FERRUN_CHECK(handle != 0) << "Couldn't open the session.",
               AllOf(HasSubstr("FATAL [ferrun/base/logging_test.cc:"),
                     HasSubstr("] CHECK failed: expression='\"handle != 0\"' "
                               "Couldn't open the session.\nFATAL Dumping stack:\n#01 pc "),
#ifdef _WIN32
                     // The frames carry symbol names.
                     HasSubstr("(DumpStack+"),
#endif
                     HasSubstr("\n#02 pc ")));
}

TEST(LoggingDeathTest, NullCheckAborts) {
  int* missing = nullptr;
  // The message is built inside FailCheckNotNull, so it names logging.cc and not this test. The
  // doubled quote arises because CheckFailureText quotes a text that already starts with one.
  EXPECT_DEATH(CheckNotNull("'worker' Must be non NULL", missing),
               AllOf(HasSubstr("FATAL [ferrun/base/logging.cc:"),
                     HasSubstr("] CHECK_NOTNULL failed: expression=''worker' Must be non NULL' "
                               "\nFATAL Dumping stack:\n")));
}

}  // namespace
}  // namespace base
}  // namespace ferrun
