/*
 * Tests the path-level queries and removals against a small real directory tree. The fixture
 * constructor builds the tree, and googletest makes a new fixture for each test, so a test may
 * delete parts of it freely. Log capture is used in both directions: to show that ordinary answers
 * log nothing, and to pin down which system calls report a failure and in what order.
 */
#include "tumbrex/util/file/filesystem.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "tumbrex/util/testing/temporary_directory_test_base.h"

namespace tumbrex {
namespace {

using ::base::FilePath;
using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A fixture tree:
//   ten.bin        10 bytes
//   sub\five.bin   5 bytes
//   empty\         an empty directory
class FilesystemTest : public test::TemporaryDirectoryTest {
 protected:
  FilesystemTest() {
    std::filesystem::create_directories(dir() / "sub");
    std::filesystem::create_directories(dir() / "empty");
    // Each stream is a temporary that closes at the end of its statement, so the sizes are final
    // before a test reads them.
    std::ofstream(dir() / "ten.bin", std::ios::binary) << "0123456789";
    std::ofstream(dir() / "sub" / "five.bin", std::ios::binary) << "01234";
  }
};

TEST_F(FilesystemTest, KindsAndSizes) {
  ScopedLogCapture capture;
  EXPECT_TRUE(IsDirectory(Root(), false));
  EXPECT_TRUE(IsDirectory(Path(L"sub"), true));
  EXPECT_FALSE(IsDirectory(Path(L"ten.bin"), true));
  EXPECT_TRUE(IsRegularFile(Path(L"ten.bin")));
  EXPECT_FALSE(IsRegularFile(Path(L"sub")));
  EXPECT_EQ(GetFileSize(Path(L"ten.bin")), 10u);
  EXPECT_EQ(GetFileSize(Path(L"sub")), 0u);
  // 10 bytes from ten.bin plus 5 from sub\five.bin, which shows that the walk goes into
  // subdirectories.
  EXPECT_EQ(GetDirectorySize(Root()), 15u);
  EXPECT_EQ(GetDirectorySize(Path(L"sub")), 5u);
  EXPECT_EQ(GetDirectorySize(Path(L"empty")), 0u);
  EXPECT_EQ(GetDirectorySize(Path(L"ten.bin")), 0u);
  // Asking about a path of the wrong kind, such as the directory size of a file, gives 0 or false
  // but is not an error, so nothing may be logged.
  EXPECT_THAT(capture.Messages(), IsEmpty());
}

TEST_F(FilesystemTest, MissingPathsAreNothingAndLogged) {
  const FilePath missing = Path(L"missing");
  const std::string attributes_line = "GetFileAttributes " + Utf8(missing) + ": ";
  ScopedLogCapture capture;
  EXPECT_FALSE(IsDirectory(missing, true));
  EXPECT_FALSE(IsRegularFile(missing));
  EXPECT_EQ(GetFileSize(missing), 0u);
  EXPECT_EQ(GetDirectorySize(missing), 0u);
  // One line for each of the four calls: GetDirectorySize stops at the attributes and does not go
  // on to list the path.
  EXPECT_THAT(capture.Messages(),
              ElementsAre(StartsWith(attributes_line), StartsWith(attributes_line),
                          StartsWith(attributes_line), StartsWith(attributes_line)));
}

TEST_F(FilesystemTest, ModificationTimeConvertsFromFiletime) {
  struct Case {
    uint64_t ticks;
    int64_t seconds;
    long nanoseconds;
  };
  // FILETIME counts 100-nanosecond ticks from 1601, and the first value is 1970-01-01. For the
  // third, subtracting the first leaves 15778368005000000 ticks; dividing by 10000000 gives
  // 1577836800 seconds, and the remaining 5000000 ticks are 500000000 nanoseconds.
  const Case cases[] = {
      {116444736000000000ull, 0, 0},
      {116444736000000001ull, 0, 100},
      {132223104005000000ull, 1577836800, 500000000},  // 2020-01-01 00:00:00.5 UTC.
  };
  for (const FilePath& path : {Path(L"ten.bin"), Path(L"sub")}) {
    for (const Case& c : cases) {
      // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory, here "sub".
      // FILE_WRITE_ATTRIBUTES is the access that SetFileTime requires.
      HANDLE handle = CreateFileW(path.value().c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      ASSERT_NE(handle, INVALID_HANDLE_VALUE);
      FILETIME time;
      // FILETIME holds the 64-bit count as two halves; the cast keeps the low 32 bits and the
      // shift supplies the high ones.
      time.dwLowDateTime = static_cast<DWORD>(c.ticks);
      time.dwHighDateTime = static_cast<DWORD>(c.ticks >> 32);
      ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
      CloseHandle(handle);

      timespec mtime = {};
      ASSERT_TRUE(FileModificationTime(path, &mtime)) << Utf8(path);
      EXPECT_EQ(mtime.tv_sec, c.seconds) << c.ticks;
      EXPECT_EQ(mtime.tv_nsec, c.nanoseconds) << c.ticks;
    }
  }

  ScopedLogCapture capture;
  timespec mtime;
  EXPECT_FALSE(FileModificationTime(Path(L"missing"), &mtime));
  // Two lines from one call: unreadable attributes do not end the function, which still tries to
  // open the path.
  EXPECT_THAT(capture.Messages(),
              ElementsAre(StartsWith("GetFileAttributes "),
                          StartsWith("CreateFile " + Utf8(Path(L"missing")) + ": ")));
}

TEST_F(FilesystemTest, RemovesFilesAndEmptyDirectoriesOnly) {
  ScopedLogCapture capture;
  EXPECT_TRUE(LoggingRemoveFile(Path(L"ten.bin")));
  EXPECT_FALSE(std::filesystem::exists(dir() / "ten.bin"));
  EXPECT_TRUE(LoggingRemoveDirectory(Path(L"empty")));
  EXPECT_FALSE(std::filesystem::exists(dir() / "empty"));
  // Checked before the failing calls below, because the same capture goes on collecting their
  // lines.
  EXPECT_THAT(capture.Messages(), IsEmpty());

  // "sub" still holds five.bin, so the system refuses to remove it and the file must survive.
  EXPECT_FALSE(LoggingRemoveDirectory(Path(L"sub")));
  EXPECT_TRUE(std::filesystem::exists(dir() / "sub" / "five.bin"));
  EXPECT_FALSE(LoggingRemoveFile(Path(L"missing")));
  EXPECT_FALSE(LoggingRemoveDirectory(Path(L"missing")));
  // The missing directory accounts for the last two lines: the lookup fails first, and the removal
  // is still attempted and fails as well.
  EXPECT_THAT(capture.Messages(),
              ElementsAre(StartsWith("RemoveDirectory " + Utf8(Path(L"sub")) + ": "),
                          StartsWith("DeleteFile " + Utf8(Path(L"missing")) + ": "),
                          StartsWith("FindFirstFileEx " + Utf8(Path(L"missing")) + ": "),
                          StartsWith("RemoveDirectory " + Utf8(Path(L"missing")) + ": ")));
}

}  // namespace
}  // namespace tumbrex
