/*
 * Exercises the file functions on real files, pipes and a second process, and compares both their
 * results and the log lines they leave. Most tests make a file in the fixture's temporary
 * directory, open it through the functions under test and capture the log around the calls of
 * interest. For locks between processes the program starts itself again with --hold-lock: `main`
 * sends that run to `HoldLock`, which takes the lock, reports ready and keeps it until the parent
 * calls `Finish`. The parent must therefore wait for readiness before it tests for a conflict.
 */
#include "tumbrex/util/file/file_io.h"

#include <windows.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "tumbrex/util/testing/child_mode_main.h"
#include "tumbrex/util/testing/child_process.h"
#include "tumbrex/util/testing/temporary_directory_test_base.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace {

using ::base::FilePath;
using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class FileIOTest : public test::TemporaryDirectoryTest {
 protected:
  // Returns the full path, so that a test can create a file and open it by the same value.
  FilePath MakeFile(const std::wstring& name, const std::string& content) const {
    WriteAll(Path(name), content);
    return Path(name);
  }
};

TEST_F(FileIOTest, OpensInEveryWriteMode) {
  struct Case {
    FileWriteMode mode;
    bool exists;
    bool opens;
    const char* content_after;  // Of an existing file holding "old".
  };
  // Each mode is tried on an existing and on a missing file. The content is compared only after a
  // successful open, so the null entry is never used. For example, kCreateAlways turns "old" into
  // "", while kOpenAlways leaves it alone.
  const Case cases[] = {
      {FileWriteMode::kOpenExisting, true, true, "old"},
      {FileWriteMode::kOpenExisting, false, false, nullptr},
      {FileWriteMode::kOpenAlways, true, true, "old"},
      {FileWriteMode::kOpenAlways, false, true, ""},
      {FileWriteMode::kCreateAlways, true, true, ""},
      {FileWriteMode::kCreateAlways, false, true, ""},
      {FileWriteMode::kCreateNew, true, false, "old"},
      {FileWriteMode::kCreateNew, false, true, ""},
  };
  using OpenFunction = FileHandle (*)(const FilePath&, FileWriteMode, FilePermissions);
  // The three functions share one signature and one table of cases; they differ only in whether a
  // failure is logged.
  const struct {
    OpenFunction open;
    bool logs;
  } functions[] = {{&LoggingOpenFileForWrite, true},
                   {&LoggingOpenFileForReadAndWrite, true},
                   {&OpenFileForReadAndWrite, false}};
  // Gives each of the 24 combinations (3 functions, 8 cases) its own file name, so that no file
  // left by an earlier one makes a "missing" file exist.
  int n = 0;
  for (const auto& function : functions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "function " << (&function - functions) << " mode "
                                        << static_cast<int>(c.mode) << " exists " << c.exists);
      const FilePath path = Path(L"file" + std::to_wstring(n++));
      // `MakeFile` joins the name to the test directory itself, so it gets only the last part of
      // the path.
      if (c.exists) MakeFile(path.BaseName().value(), "old");
      ScopedLogCapture capture;
      // Cleared first, so that a code found after a failed open was set during that open.
      SetLastError(0);
      ScopedFileHANDLE file(function.open(path, c.mode, FilePermissions::kOwnerOnly));
      EXPECT_EQ(file.is_valid(), c.opens);
      if (c.opens) {
        EXPECT_THAT(capture.Messages(), IsEmpty());
        file.reset();
        EXPECT_EQ(ReadAll(path), c.content_after);
      } else {
        EXPECT_NE(GetLastError(), 0u) << "the system error stays set";
        if (function.logs) {
          // A single matcher also demands that there is exactly one line.
          EXPECT_THAT(capture.Messages(),
                      ElementsAre(StartsWith("CreateFile " + Utf8(path) + ": ")));
        } else {
          EXPECT_THAT(capture.Messages(), IsEmpty());
        }
      }
    }
  }
}

TEST_F(FileIOTest, OpenForReadNeedsAnExistingFileAndDeniesDeleteSharing) {
  ScopedLogCapture capture;
  EXPECT_EQ(LoggingOpenFileForRead(Path(L"missing")), kInvalidFileHandle);
  EXPECT_THAT(capture.Messages(),
              ElementsAre(StartsWith("CreateFile " + Utf8(Path(L"missing")) + ": ")));

  const FilePath path = MakeFile(L"data", "0123456789abcdef");
  ScopedFileHANDLE reader(LoggingOpenFileForRead(path));
  ASSERT_TRUE(reader.is_valid());
  ScopedFileHANDLE writer(
      LoggingOpenFileForWrite(path, FileWriteMode::kOpenExisting, FilePermissions::kOwnerOnly));
  // This open succeeds only if the reader's handle shares writing and the new handle shares
  // reading.
  EXPECT_TRUE(writer.is_valid()) << "read and write are shared";
  // Both handles are still open here, and Windows refuses the deletion while an open handle does
  // not share it.
  EXPECT_FALSE(DeleteFileW(path.value().c_str())) << "delete is not shared";
  char buffer[16];
  EXPECT_TRUE(LoggingReadFileExactly(reader.get(), buffer, sizeof(buffer)));
  EXPECT_EQ(std::string(buffer, 16), "0123456789abcdef");
}

// A lock belongs to the handle that took it, so two handles in one process conflict just as two
// programs would.
TEST_F(FileIOTest, LocksConflictBetweenHandles) {
  const FilePath path = MakeFile(L"lock", "x");
  ScopedFileHANDLE first(LoggingOpenFileForReadAndWrite(path, FileWriteMode::kOpenExisting,
                                                        FilePermissions::kOwnerOnly));
  ScopedFileHANDLE second(LoggingOpenFileForReadAndWrite(path, FileWriteMode::kOpenExisting,
                                                         FilePermissions::kOwnerOnly));
  ScopedLogCapture capture;

  ASSERT_EQ(LoggingLockFile(first.get(), FileLocking::kShared, FileLockingBlocking::kBlocking),
            FileLockingResult::kSuccess);
  EXPECT_EQ(LoggingLockFile(second.get(), FileLocking::kShared, FileLockingBlocking::kNonBlocking),
            FileLockingResult::kSuccess);
  // The first handle's shared lock is enough to refuse an exclusive one.
  EXPECT_EQ(
      LoggingLockFile(second.get(), FileLocking::kExclusive, FileLockingBlocking::kNonBlocking),
      FileLockingResult::kWouldBlock);
  // Both shared locks must go before the next step: its blocking exclusive lock would otherwise
  // wait forever on the second handle's lock.
  EXPECT_TRUE(LoggingUnlockFile(second.get()));
  EXPECT_TRUE(LoggingUnlockFile(first.get()));

  ASSERT_EQ(LoggingLockFile(first.get(), FileLocking::kExclusive, FileLockingBlocking::kBlocking),
            FileLockingResult::kSuccess);
  EXPECT_EQ(LoggingLockFile(second.get(), FileLocking::kShared, FileLockingBlocking::kNonBlocking),
            FileLockingResult::kWouldBlock);
  EXPECT_EQ(
      LoggingLockFile(second.get(), FileLocking::kExclusive, FileLockingBlocking::kNonBlocking),
      FileLockingResult::kWouldBlock);
  EXPECT_TRUE(LoggingUnlockFile(first.get()));
  EXPECT_EQ(
      LoggingLockFile(second.get(), FileLocking::kExclusive, FileLockingBlocking::kNonBlocking),
      FileLockingResult::kSuccess);
  // Three attempts above were refused with kWouldBlock, which is an expected answer and leaves no
  // log line.
  EXPECT_THAT(capture.Messages(), IsEmpty());
}

// A child process (this program with --hold-lock) that holds a lock on a
// file until its standard input closes; ready once it holds the lock.
class LockHoldingChild : public test::ChildProcess {
 public:
  // The kind of lock travels as a word on the command line, and `HoldLock` turns it back into the
  // enum value.
  LockHoldingChild(const FilePath& path, FileLocking locking)
      : ChildProcess({L"--hold-lock", path.value(),
                      locking == FileLocking::kExclusive ? L"exclusive" : L"shared"}) {}
};

TEST_F(FileIOTest, LocksConflictAcrossProcesses) {
  const FilePath path = MakeFile(L"shared_lock", "x");
  ScopedFileHANDLE file(LoggingOpenFileForReadAndWrite(path, FileWriteMode::kOpenExisting,
                                                       FilePermissions::kOwnerOnly));
  ASSERT_TRUE(file.is_valid());

  LockHoldingChild exclusive_holder(path, FileLocking::kExclusive);
  ASSERT_TRUE(exclusive_holder.WaitUntilReady());
  EXPECT_EQ(LoggingLockFile(file.get(), FileLocking::kShared, FileLockingBlocking::kNonBlocking),
            FileLockingResult::kWouldBlock);
  // A blocking lock waits for the holder to let go.
  std::future<FileLockingResult> blocked = std::async(std::launch::async, [&file] {
    // Runs on a thread of its own, because the call does not return before the child lets go.
    return LoggingLockFile(file.get(), FileLocking::kExclusive, FileLockingBlocking::kBlocking);
  });
  // No result after 300 ms shows that the call is waiting and has not failed at once.
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // An exit code of 0 also confirms that the child held the lock and could release it.
  EXPECT_EQ(exclusive_holder.Finish(), 0u);
  EXPECT_EQ(blocked.get(), FileLockingResult::kSuccess);
  // The next child takes its shared lock with a blocking call, so it would never become ready
  // while this exclusive lock is held.
  EXPECT_TRUE(LoggingUnlockFile(file.get()));

  LockHoldingChild shared_holder(path, FileLocking::kShared);
  ASSERT_TRUE(shared_holder.WaitUntilReady());
  // A shared lock in another process refuses an exclusive lock here but admits a second shared
  // one, as the next call shows.
  EXPECT_EQ(LoggingLockFile(file.get(), FileLocking::kExclusive, FileLockingBlocking::kNonBlocking),
            FileLockingResult::kWouldBlock);
  EXPECT_EQ(LoggingLockFile(file.get(), FileLocking::kShared, FileLockingBlocking::kNonBlocking),
            FileLockingResult::kSuccess);
  EXPECT_TRUE(LoggingUnlockFile(file.get()));
  EXPECT_EQ(shared_holder.Finish(), 0u);
}

TEST_F(FileIOTest, SeekTruncateAndExactReads) {
  const FilePath path = MakeFile(L"seek", "0123456789abcdef");
  ScopedFileHANDLE file(LoggingOpenFileForReadAndWrite(path, FileWriteMode::kOpenExisting,
                                                       FilePermissions::kOwnerOnly));
  ASSERT_TRUE(file.is_valid());
  // The file holds 16 bytes, and the seeks build on one another: the end is 16, then 4, then 4 + 2
  // = 6, then 16 - 1 = 15.
  EXPECT_EQ(LoggingSeekFile(file.get(), 0, SEEK_END), 16);
  EXPECT_EQ(LoggingSeekFile(file.get(), 4, SEEK_SET), 4);
  EXPECT_EQ(LoggingSeekFile(file.get(), 2, SEEK_CUR), 6);
  EXPECT_EQ(LoggingSeekFile(file.get(), -1, SEEK_END), 15);
  EXPECT_EQ(LoggingSeekFile(file.get(), 3, 7), 3) << "unknown whence seeks from the start";

  char buffer[40];
  EXPECT_EQ(ReadFile(file.get(), buffer, 2), 2);
  // The last seek left the position at 3, so two bytes from there are "34".
  EXPECT_EQ(std::string(buffer, 2), "34");
  {
    ScopedLogCapture capture;
    EXPECT_EQ(LoggingSeekFile(file.get(), 0, SEEK_SET), 0);
    EXPECT_FALSE(ReadFileExactly(file.get(), buffer, 40));
    EXPECT_THAT(capture.Messages(), IsEmpty());
    // The failed read has consumed all 16 bytes. Without going back to the start, the next one
    // would observe 0 instead of 16.
    EXPECT_EQ(LoggingSeekFile(file.get(), 0, SEEK_SET), 0);
    EXPECT_FALSE(LoggingReadFileExactly(file.get(), buffer, 40));
    EXPECT_THAT(capture.Messages(), ElementsAre("ReadExactly: expected 40, observed 16"));
  }
  EXPECT_EQ(ReadFile(file.get(), buffer, sizeof(buffer)), 0) << "end of file";
  // Asking for nothing succeeds even at the end of the file.
  EXPECT_TRUE(ReadFileExactly(file.get(), buffer, 0));

  EXPECT_TRUE(LoggingTruncateFile(file.get()));
  // A move by 0 from the current position only reports it, here to show that truncating went back
  // to the start.
  EXPECT_EQ(LoggingSeekFile(file.get(), 0, SEEK_CUR), 0);
  // The end is now at 0, so the file is empty.
  EXPECT_EQ(LoggingSeekFile(file.get(), 0, SEEK_END), 0);

  EXPECT_TRUE(LoggingWriteFile(file.get(), "hello", 5));
  file.reset();
  EXPECT_EQ(ReadAll(path), "hello");
}

// A write through the invalid handle would fail and be logged, so success with an empty log shows
// that none was tried.
TEST_F(FileIOTest, ZeroByteWriteMakesNoSystemCall) {
  ScopedLogCapture capture;
  EXPECT_TRUE(LoggingWriteFile(kInvalidFileHandle, "x", 0));
  EXPECT_THAT(capture.Messages(), IsEmpty());
}

TEST_F(FileIOTest, PipesEndWhenTheWriterCloses) {
  HANDLE read_end;
  HANDLE write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  ScopedFileHANDLE reader(read_end);
  ScopedFileHANDLE writer(write_end);
  ASSERT_TRUE(LoggingWriteFile(writer.get(), "abc", 3));
  // Closes the only write end. The three bytes already in the pipe can still be read.
  writer.reset();
  char buffer[8];
  // A single read returns what is there, 3 bytes, although 8 were asked for.
  EXPECT_EQ(ReadFile(reader.get(), buffer, sizeof(buffer)), 3);
  // With the pipe drained and its writer gone, the result is 0, as at the end of a file, and not
  // -1.
  EXPECT_EQ(ReadFile(reader.get(), buffer, sizeof(buffer)), 0);
}

// Provokes one failure after another, through a handle value that should match nothing open and
// through handles lacking the needed access, then compares the whole log in order.
TEST_F(FileIOTest, EachFailedSystemCallLogsItsName) {
  const FilePath path = MakeFile(L"read_only", "content");
  ScopedFileHANDLE read_only(LoggingOpenFileForRead(path));
  ScopedFileHANDLE write_only(
      LoggingOpenFileForWrite(path, FileWriteMode::kOpenExisting, FilePermissions::kOwnerOnly));
  ASSERT_TRUE(read_only.is_valid());
  ASSERT_TRUE(write_only.is_valid());
  const HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFF0000));
  char buffer[4];

  // Starts after the opens, so the log holds only what the failing calls write.
  ScopedLogCapture capture;
  EXPECT_EQ(LoggingLockFile(bogus, FileLocking::kExclusive, FileLockingBlocking::kNonBlocking),
            FileLockingResult::kFailure);
  EXPECT_FALSE(LoggingUnlockFile(read_only.get()));  // Not locked.
  // A position before the start of the file is refused by the system.
  EXPECT_EQ(LoggingSeekFile(read_only.get(), -5, SEEK_SET), -1);
  EXPECT_FALSE(LoggingTruncateFile(bogus));            // Fails at the seek.
  EXPECT_FALSE(LoggingTruncateFile(read_only.get()));  // Fails at SetEndOfFile.
  EXPECT_FALSE(LoggingWriteFile(read_only.get(), "x", 1));
  // The handle cannot read, so the read itself fails. The line with expected and observed counts
  // belongs to an early end of file and does not appear.
  EXPECT_FALSE(LoggingReadFileExactly(write_only.get(), buffer, sizeof(buffer)));
  EXPECT_FALSE(LoggingCloseFile(bogus));
  // Eight failing calls give eight lines; a second line from one call would break the match.
  EXPECT_THAT(capture.Messages(),
              ElementsAre(StartsWith("LockFileEx: "), StartsWith("UnlockFileEx: "),
                          StartsWith("SetFilePointerEx: "), StartsWith("SetFilePointerEx: "),
                          StartsWith("SetEndOfFile: "), StartsWith("WriteFile: "),
                          StartsWith("ReadFile: "), StartsWith("CloseHandle: ")));
  for (const auto& line : capture.Lines()) EXPECT_EQ(line.severity, logging::LOG_ERROR);
}

// The child side of LockHoldingChild.
int HoldLock(const std::wstring& path, const std::wstring& kind) {
  // The child opens the file by path and so has its own handle, whose lock conflicts with the
  // parent's.
  ScopedFileHANDLE file(LoggingOpenFileForReadAndWrite(FilePath(path), FileWriteMode::kOpenExisting,
                                                       FilePermissions::kOwnerOnly));
  const FileLocking locking =
      kind == L"exclusive" ? FileLocking::kExclusive : FileLocking::kShared;
  if (!file.is_valid() || LoggingLockFile(file.get(), locking, FileLockingBlocking::kBlocking) !=
                              FileLockingResult::kSuccess) {
    // The exit codes 2, 3 and 4 tell the parent which step failed: taking the lock, waiting for
    // the parent, or unlocking.
    return 2;
  }
  // Readiness is reported only once the lock is held, so the parent cannot test for a conflict too
  // early.
  if (!test::SignalReadyAndWait()) return 3;
  return LoggingUnlockFile(file.get()) ? 0 : 4;
}

}  // namespace
}  // namespace tumbrex

int main(int argc, char** argv) {
  // The 2 stands for the path and the kind of lock, the two values that `LockHoldingChild` puts
  // after the flag.
  return tumbrex::test::RunChildModeOrTests(
      argc, argv, {{L"--hold-lock", 2, [](const std::vector<std::wstring>& arguments) {
                      return tumbrex::HoldLock(arguments[0], arguments[1]);
                    }}});
}
