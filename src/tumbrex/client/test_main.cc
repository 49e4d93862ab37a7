// tumbrex/client/test_main.cc
//
// The tests' main function; with a mode argument the program acts as the
// child process of a test instead (see tumbrex/util/testing/child_process.h):
//   --hold-lock <file> exclusive|shared   holds a lock on the file
//   --commit-reports <database> <count>   commits that many reports

#include <memory>
#include <string>
#include <vector>

#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/util/file/file_io.h"
#include "tumbrex/util/testing/child_mode_main.h"
#include "tumbrex/util/testing/child_process.h"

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
  using Arguments = std::vector<std::wstring>;
  return tumbrex::test::RunChildModeOrTests(
      argc, argv,
      {{L"--hold-lock", 2,
        [](const Arguments& arguments) { return tumbrex::HoldLock(arguments[0], arguments[1]); }},
       {L"--commit-reports", 2, [](const Arguments& arguments) {
          return tumbrex::CommitReports(arguments[0], std::stoi(arguments[1]));
        }}});
}
