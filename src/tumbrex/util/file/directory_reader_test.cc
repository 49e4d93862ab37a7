/*
 * Lists a small directory tree on disk and checks the names, the end of a listing and two ways in
 * which opening fails. The fixture builds the tree for each test, and `List` drains a reader into
 * a sorted vector, because the file system's order is not for a test to rely on. One reader is
 * opened three times in a row, which shows that a new listing does not depend on the one before.
 */
#include "tumbrex/util/file/directory_reader.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "tumbrex/util/testing/temporary_directory_test_base.h"

namespace tumbrex {
namespace {

using ::base::FilePath;
using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class DirectoryReaderTest : public test::TemporaryDirectoryTest {
 protected:
  DirectoryReaderTest() {
    std::filesystem::create_directories(dir() / "reports");
    // "inner" lies one level down and would appear in the root's listing if subdirectories were
    // entered.
    std::filesystem::create_directories(dir() / "attachments" / "inner");
    std::filesystem::create_directories(dir() / "empty");
    std::ofstream(dir() / "reports" / "a.dmp") << "a";
    std::ofstream(dir() / "reports" / "b.dmp") << "b";
    std::ofstream(dir() / "metadata") << "m";
  }

  static std::vector<std::wstring> List(DirectoryReader* reader) {
    std::vector<std::wstring> names;
    FilePath name;
    DirectoryReader::Result result;
    while ((result = reader->NextFile(&name)) == DirectoryReader::Result::kSuccess) {
      names.push_back(name.value());
    }
    // The loop also stops on kError, so this tells a finished listing from a broken one.
    EXPECT_EQ(result, DirectoryReader::Result::kNoMoreFiles);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DirectoryReaderTest, ListsEntryNamesWithoutDotEntries) {
  DirectoryReader reader;
  ASSERT_TRUE(reader.Open(Root()));
  EXPECT_THAT(List(&reader), ElementsAre(L"attachments", L"empty", L"metadata", L"reports"));
  ASSERT_TRUE(reader.Open(Path(L"reports")));  // Replaces the finished listing.
  EXPECT_THAT(List(&reader), ElementsAre(L"a.dmp", L"b.dmp"));
  ASSERT_TRUE(reader.Open(Path(L"empty")));
  FilePath name;
  EXPECT_EQ(reader.NextFile(&name), DirectoryReader::Result::kNoMoreFiles);
}

TEST_F(DirectoryReaderTest, OpenFailuresAreLogged) {
  ScopedLogCapture capture;
  DirectoryReader reader;
  EXPECT_FALSE(reader.Open(FilePath()));
  EXPECT_FALSE(reader.Open(Path(L"missing")));
  // The empty path is caught before any system call, so its line carries no system error.
  EXPECT_THAT(capture.Messages(),
              ElementsAre("Empty directory path", StartsWith("FindFirstFile: ")));
}

}  // namespace
}  // namespace tumbrex
