// tumbrex/util/testing/temporary_directory_test_base.h
//
// Test support: `test::TemporaryDirectoryTest` is a gtest fixture that gives
// each test a new, empty directory of its own below the system's temporary
// directory, and removes it with everything in it after the test.
//
//   class SettingsTest : public test::TemporaryDirectoryTest {
//    protected:
//     FilePath path_ = Path(L"settings.dat");
//   };

#ifndef TUMBREX_UTIL_TESTING_TEMPORARY_DIRECTORY_TEST_BASE_H_
#define TUMBREX_UTIL_TESTING_TEMPORARY_DIRECTORY_TEST_BASE_H_

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "mini_sorrelite/base/file_path.h"

namespace tumbrex {
namespace test {

class TemporaryDirectoryTest : public ::testing::Test {
 protected:
  // Creates the directory, named after the test and this process.
  TemporaryDirectoryTest();
  ~TemporaryDirectoryTest() override;

  // The directory.
  const std::filesystem::path& dir() const { return dir_; }
  base::FilePath Root() const { return base::FilePath(dir_.wstring()); }
  // `name` in the directory.
  base::FilePath Path(const std::wstring& name) const { return Root().Append(name); }

  // The bytes of the file at `path`; empty when it cannot be read.
  static std::string ReadAll(const base::FilePath& path);
  // Replaces the file at `path` with `content`.
  static void WriteAll(const base::FilePath& path, const std::string& content);
  // `path` in UTF-8, as log lines show it.
  static std::string Utf8(const base::FilePath& path);

 private:
  std::filesystem::path dir_;
};

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_UTIL_TESTING_TEMPORARY_DIRECTORY_TEST_BASE_H_
