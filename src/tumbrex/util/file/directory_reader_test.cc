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

namespace tumbrex {
namespace {

using ::base::FilePath;
using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class DirectoryReaderTest : public ::testing::Test {
 protected:
  DirectoryReaderTest() {
    dir_ = std::filesystem::temp_directory_path() /
           ("directory_reader_test_" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "reports");
    std::filesystem::create_directories(dir_ / "attachments" / "inner");
    std::filesystem::create_directories(dir_ / "empty");
    std::ofstream(dir_ / "reports" / "a.dmp") << "a";
    std::ofstream(dir_ / "reports" / "b.dmp") << "b";
    std::ofstream(dir_ / "metadata") << "m";
  }
  ~DirectoryReaderTest() override { std::filesystem::remove_all(dir_); }

  FilePath Path(const std::wstring& name) const { return FilePath(dir_.wstring()).Append(name); }

  static std::vector<std::wstring> List(DirectoryReader* reader) {
    std::vector<std::wstring> names;
    FilePath name;
    DirectoryReader::Result result;
    while ((result = reader->NextFile(&name)) == DirectoryReader::Result::kSuccess) {
      names.push_back(name.value());
    }
    EXPECT_EQ(result, DirectoryReader::Result::kNoMoreFiles);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
};

TEST_F(DirectoryReaderTest, ListsEntryNamesWithoutDotEntries) {
  DirectoryReader reader;
  ASSERT_TRUE(reader.Open(FilePath(dir_.wstring())));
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
  EXPECT_THAT(capture.Messages(),
              ElementsAre("Empty directory path", StartsWith("FindFirstFile: ")));
}

}  // namespace
}  // namespace tumbrex
