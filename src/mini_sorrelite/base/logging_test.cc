/*
 * Drives the logging macros end to end and checks the text and side effects they leave. The
 * destination tests set the process-wide destination, log one line and read it back from captured
 * stderr or from the debugger exception it raises. The LoggingTest cases hold a ScopedLogCapture
 * instead, which takes each line before any destination sees it and keeps failed checks from
 * stopping the process. The death test does without a capture, so that the real breakpoint ends a
 * child process.
 */
#include "mini_sorrelite/base/logging.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"

namespace logging {
namespace {

using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The destination outlives a test, so the destructor puts it back to kLogToFile even when an
// assertion has ended the test early.
class LogToStandardErrorTest : public ::testing::Test {
 protected:
  ~LogToStandardErrorTest() override { SetLogDestinations(LogSettings{kLogToFile}); }
};

std::string LineOf(int line) { return std::to_string(line); }

// With kLogToFile alone neither the stderr bit nor the debugger bit is set, so the finished line
// is dropped.
TEST_F(LogToStandardErrorTest, DropsEveryLineWithTheInitialDestination) {
  SetLogDestinations(LogSettings{kLogToFile});
  ::testing::internal::CaptureStderr();
  LOG(ERROR) << "not shown";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogToStandardErrorTest, WritesPrefixedLine) {
  SetLogDestinations(LogSettings{kLogToStandardError});
  ::testing::internal::CaptureStderr();
  // The LOG statement must stay directly below this line, since the expected line number is
  // computed as one past it.
  const int line = __LINE__ + 1;
  LOG(WARNING) << "Opened " << 3 << " files";
  const std::string output = ::testing::internal::GetCapturedStderr();

  // The digit groups are the local date, the time and the milliseconds. regex_match has to consume
  // the whole output, so an extra line or a missing line feed fails the test.
  const std::string expected_pattern =
      "\\[" + std::to_string(GetCurrentProcessId()) + ":" + std::to_string(GetCurrentThreadId()) +
      ":\\d{8},\\d{6}\\.\\d{3}:WARNING logging_test\\.cc:" + LineOf(line) + "\\] Opened 3 files\n";
  EXPECT_TRUE(std::regex_match(output, std::regex(expected_pattern))) << output;
}

// OutputDebugString hands its text to debuggers as an exception, which a
// vectored handler sees first: the UTF-16 text on Windows 10, the text in
// the ANSI code page under Wine (so the test logs ASCII).
std::wstring g_debugger_text;

LONG CALLBACK CaptureDebuggerOutput(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  // For both exception codes, element 0 holds the text's length and element 1 its address in this
  // process.
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C && record->NumberParameters >= 2) {
    g_debugger_text.assign(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]));
  } else if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2 &&
             g_debugger_text.empty()) {
    // Widening byte by byte is right for ASCII only. The empty() condition above keeps a wide text
    // that was already captured from being replaced by its ANSI form.
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    g_debugger_text.assign(text, text + strlen(text));
  }
  // Passing the exception on lets OutputDebugString's own handling finish the call.
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(LogToStandardErrorTest, DebuggerDestinationGetsOnlyTheDebuggerLine) {
  SetLogDestinations(LogSettings{kLogToDebugger});
  // The 1 puts the handler at the front of the vectored list.
  PVOID handler = AddVectoredExceptionHandler(1, &CaptureDebuggerOutput);
  ASSERT_NE(handler, nullptr);
  ::testing::internal::CaptureStderr();
  // Text left from earlier would make the handler ignore an ANSI exception.
  g_debugger_text.clear();
  const int line = __LINE__ + 1;
  LOG(INFO) << "to the debugger";
  RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(std::string(g_debugger_text.begin(), g_debugger_text.end()),
              EndsWith(":INFO logging_test.cc:" + LineOf(line) + "] to the debugger\n"));
}

// `message` starts after the prefix and lacks the line feed, while `text` is the complete line.
TEST(LoggingTest, HookSeesSeverityAndMessageStart) {
  ScopedLogCapture capture;
  LOG(INFO) << "first";
  LOG(ERROR) << "second";
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].severity, LOG_INFO);
  EXPECT_EQ(lines[1].severity, LOG_ERROR);
  EXPECT_EQ(lines[1].message, "second");
  EXPECT_THAT(lines[1].text,
              EndsWith(":ERROR logging_test.cc:" + LineOf(lines[1].line) + "] second\n"));
}

TEST(LoggingTest, Win32ErrorLineEndsWithSystemTextAndCode) {
  ScopedLogCapture capture;
  SetLastError(ERROR_FILE_NOT_FOUND);
  PLOG(ERROR) << "CreateFile " << base::FilePath(L"C:\\no\\such");
  // Taking the expected text from the same function keeps the test independent of the system's
  // language.
  const std::string description = DescribeSystemError(ERROR_FILE_NOT_FOUND);
  EXPECT_THAT(description, EndsWith(" (2)"));
  // Two spaces before the code would mean that the system text's trailing space was not trimmed.
  EXPECT_THAT(description, ::testing::Not(HasSubstr("  (2)")));
  EXPECT_THAT(description, ::testing::Not(HasSubstr("\n")));
  EXPECT_THAT(capture.Messages(), ElementsAre("CreateFile C:\\no\\such: " + description));
  EXPECT_THAT(capture.Lines()[0].text, EndsWith(" (2)\n"));
}

TEST(LoggingTest, DescribesAnUnknownCode) {
  // 0x2000ABCD is 536914893. It has bit 29 set, which Windows reserves for application-defined
  // codes, so the system has no text for it and the fallback wording is returned.
  EXPECT_THAT(DescribeSystemError(0x2000ABCD),
              ::testing::MatchesRegex("Error \\d+ while retrieving error 536914893"));
}

TEST(LoggingTest, KeepsTheCallersLastErrorAndErrno) {
  ScopedLogCapture capture;
  SetLastError(ERROR_ACCESS_DENIED);
  errno = ERANGE;
  PLOG(ERROR) << "x";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(errno, ERANGE);
}

TEST(LoggingTest, FailedChecksNameTheConditionAndValues) {
  ScopedLogCapture capture;
  const bool ready = false;
  const DWORD count = 0xFFFFFFFF;
  // Execution continues after this failure because the capture's handler reports the line as
  // handled, which skips the breakpoint.
  CHECK(ready) << "extra";
  // Both sides are 4294967295, so the check fails and prints the two values. Nothing is streamed
  // after it, hence the message ends in ". ".
  CHECK_NE(count, static_cast<DWORD>(-1));
  CHECK_EQ(1, 1);
  CHECK(true);
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].severity, LOG_FATAL);
  EXPECT_EQ(lines[0].message, "Check failed: ready. extra");
  EXPECT_EQ(lines[1].severity, LOG_FATAL);
  EXPECT_EQ(lines[1].message,
            "Check failed: count != static_cast<DWORD>(-1) (4294967295 vs. 4294967295). ");
}

TEST(LoggingTest, FailedPCheckAddsTheSystemError) {
  ScopedLogCapture capture;
  // The condition comes first, then the streamed text, and last the system error, which is added
  // when the message is destroyed.
  PCHECK(CloseHandle(nullptr)) << "CloseHandle";
  EXPECT_THAT(capture.Messages(),
              ElementsAre(StartsWith("Check failed: CloseHandle(nullptr). CloseHandle: ")));
}

// A breakpoint exception with no debugger ends the process with status 3
// under Wine (0x80000003 on Windows).
bool ExitedByBreakpoint(int status) {
  return status == 3 || static_cast<unsigned>(status) == 0x80000003u;
}

// The statement runs in a child process, so the destination set there does not change this one.
// The pattern is matched against the child's stderr, which works only if the line is flushed
// before the breakpoint.
TEST(LoggingDeathTest, FatalEndsInABreakpointAfterWritingTheLine) {
  EXPECT_EXIT(
      {
        SetLogDestinations(LogSettings{kLogToStandardError});
        const int value = 0;
        CHECK(value == 1);
      },
      ExitedByBreakpoint, "FATAL logging_test\\.cc:\\d+\\] Check failed: value == 1\\. ");
}

}  // namespace
}  // namespace logging
