// End to end with the test handler program: starts, attaches, crashes and
// a handler program that fails on purpose.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/testing/test_handler.h"
#include "tumbrex/util/testing/child_process.h"
#include "tumbrex/util/testing/temporary_directory_test_base.h"

namespace tumbrex {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// Launches the child modes and judges them from outside, by their exit codes, the record file of
// the test handler and the reports in the database. In the first test one serving child stays up
// while a new client attaches and crashes for each case, so record lines and reports add up from
// case to case. In the second, each failure mode gets its own client, handler start and record
// file, and only the exit code is checked.
class HandlerEndToEndTest : public test::TemporaryDirectoryTest {
 protected:
  std::vector<std::vector<std::string>> Lines(const std::string& kind) const {
    return test::ReadTestHandlerRecordLines(record_, kind);
  }

  std::vector<CrashReportDatabase::Report> PendingReports() const {
    return test::PendingReportsOf(database_);
  }

  const base::FilePath record_ = Path(L"record.txt");
  const base::FilePath database_ = Path(L"db");
};

TEST_F(HandlerEndToEndTest, AttachedProcessCrashesEndWithTheirCodeAndLeaveReports) {
  test::ChildProcess server(
      {L"--serve", database_.value(), record_.value(), Path(L"pipe.txt").value()});
  // Without this wait the first client could read the pipe file before the name is in it and exit
  // with 2.
  ASSERT_TRUE(server.WaitUntilReady());
  struct Case {
    const wchar_t* kind;
    DWORD code;
    const char* recorded_code;
  };
  const Case cases[] = {
      {L"ud2", EXCEPTION_ILLEGAL_INSTRUCTION, "c000001d"},
      {L"access-violation", EXCEPTION_ACCESS_VIOLATION, "c0000005"},
      {L"abort", kAbortExceptionCode, "40000015"},
      {L"heap-corruption", kHeapCorruptionExceptionCode, "c0000374"},
  };
  size_t crashes = 0;
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.kind);
    test::ChildProcess client({L"--attach-and-crash", Path(L"pipe.txt").value(), test_case.kind});
    // A crashed client ends with its exception code, so a failed attach (2) or a survived crash
    // (3) shows up here.
    EXPECT_EQ(client.Finish(), test_case.code);
    const auto crash_lines = Lines("crash");
    // The count is raised before the comparison: the first case expects 1 line, the fourth 4. A
    // missing or extra line stops the test before back() takes the newest one.
    ASSERT_THAT(crash_lines, SizeIs(++crashes));
    const std::vector<std::string>& crash = crash_lines.back();
    EXPECT_EQ(crash[3], test_case.recorded_code);
    // Field 1 of the crash line must also stand in a registration line, which ties the crash to a
    // registered client.
    EXPECT_THAT(Lines("registration"), Contains(ElementsAre("registration", crash[1])));
    const auto reports = PendingReports();
    ASSERT_THAT(reports, SizeIs(crashes));
    bool found = false;
    // The new report is looked up by the id in field 4 of the crash line, so the order of the
    // reports does not matter.
    for (const auto& report : reports) {
      if (report.uuid.ToString() == crash[4]) {
        found = true;
        // Minidump files begin with the signature MDMP; nothing beyond these four bytes is
        // checked.
        EXPECT_EQ(ReadAll(report.file_path).substr(0, 4), "MDMP");
      }
    }
    EXPECT_TRUE(found) << crash[4];
  }
  // The server ends last because every client above attaches to its handler's pipe.
  EXPECT_EQ(server.Finish(), 0u);
}

TEST_F(HandlerEndToEndTest, FailingHandlerNeverHangsTheClient) {
  struct Case {
    const wchar_t* mode;
    DWORD exit_code;
  };
  // A start that fails turns the crash into a self-termination; a dump that
  // is never answered returns at its deadline.
  const Case cases[] = {
      {L"exit-before-ping", kTerminateWithoutDumpCode},
      {L"short-reply", kTerminateWithoutDumpCode},
      {L"no-reply", kTerminateWithoutDumpCode},
      {L"no-dump-done", 0},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.mode);
    // No database: the handler that never confirms its dump may still be
    // writing it when the test ends.
    const base::FilePath record = Path(std::wstring(test_case.mode) + L".txt");
    test::ChildProcess client({L"--failing-handler", L"", record.value(), test_case.mode});
    // An exit code from 2 to 9 tells which check in RunFailingHandlerChild failed.
    EXPECT_EQ(client.Finish(), test_case.exit_code);
  }
}

}  // namespace
}  // namespace tumbrex
