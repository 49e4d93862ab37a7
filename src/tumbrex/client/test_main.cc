// tumbrex/client/test_main.cc
//
// The tests' main function; with a mode argument the program acts as the
// child process of a test instead (see test_child_process.h):
//   --hold-lock <file> exclusive|shared   holds a lock on the file
//   --commit-reports <database> <count>   commits that many reports

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/client/test_child_process.h"
#include "tumbrex/util/file/file_io.h"

namespace tumbrex {
namespace {

int HoldLock(const std::wstring& path, const std::wstring& kind) {
  const FileHandle file = LoggingOpenFileForReadAndWrite(
      base::FilePath(path), FileWriteMode::kOpenAlways, FilePermissions::kOwnerOnly);
  if (file == kInvalidFileHandle) return 2;
  const FileLocking locking = kind == L"exclusive" ? FileLocking::kExclusive : FileLocking::kShared;
  if (LoggingLockFile(file, locking, FileLockingBlocking::kBlocking) !=
      FileLockingResult::kSuccess) {
    return 3;
  }
  if (!test::SignalReadyAndWait()) return 4;
  LoggingUnlockFile(file);
  CheckedCloseFile(file);
  return 0;
}

int CommitReports(const std::wstring& path, int count) {
  std::unique_ptr<CrashReportDatabase> database =
      CrashReportDatabase::Initialize(base::FilePath(path));
  if (!database) return 2;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<CrashReportDatabase::WritableReport> report;
    if (database->CreateReport(&report) != CrashReportDatabase::kOk) return 3;
    if (!report->Writer()->Write("dump", 4)) return 4;
    UUID uuid;
    if (database->CommitReport(std::move(report), &uuid) != CrashReportDatabase::kOk) return 5;
  }
  return 0;
}

}  // namespace
}  // namespace tumbrex

int main(int argc, char** argv) {
  int wide_argc = 0;
  wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &wide_argc);
  if (wide_argc == 4 && std::wstring(wide_argv[1]) == L"--hold-lock") {
    return tumbrex::HoldLock(wide_argv[2], wide_argv[3]);
  }
  if (wide_argc == 4 && std::wstring(wide_argv[1]) == L"--commit-reports") {
    return tumbrex::CommitReports(wide_argv[2], std::stoi(wide_argv[3]));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
