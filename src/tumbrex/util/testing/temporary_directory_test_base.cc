// tumbrex/util/testing/temporary_directory_test_base.cc

#include "tumbrex/util/testing/temporary_directory_test_base.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tumbrex {
namespace test {

TemporaryDirectoryTest::TemporaryDirectoryTest() {
  // gtest has a current test only while one is being set up or run, so the fixture can't be
  // constructed outside a test.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps simultaneous runs of the same test apart. Test "Reads/0" of suite
  // "SettingsTest" in process 1234 gives "SettingsTest_1234_Reads_0".
  std::string name = std::string(test->test_suite_name()) + "_" +
                     std::to_string(GetCurrentProcessId()) + "_" + test->name();
  // Parameterized tests have '/' in their names.
  std::replace(name.begin(), name.end(), '/', '_');
  dir_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(dir_);
}

// Members of a derived fixture are destroyed before this runs, so files they hold open are closed
// by then and don't block the removal.
TemporaryDirectoryTest::~TemporaryDirectoryTest() { std::filesystem::remove_all(dir_); }

std::string TemporaryDirectoryTest::ReadAll(const base::FilePath& path) {
  // Binary mode keeps CR LF pairs and 0x1A bytes as they are in the file.
  std::ifstream in(std::filesystem::path(path.value()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TemporaryDirectoryTest::WriteAll(const base::FilePath& path, const std::string& content) {
  // The temporary stream is flushed and closed at the end of the statement, so a read that follows
  // sees the content.
  std::ofstream(std::filesystem::path(path.value()), std::ios::binary) << content;
}

std::string TemporaryDirectoryTest::Utf8(const base::FilePath& path) {
  std::ostringstream out;
  out << path;
  return out.str();
}

}  // namespace test
}  // namespace tumbrex
