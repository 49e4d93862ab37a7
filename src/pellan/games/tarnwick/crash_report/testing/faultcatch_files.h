// pellan/games/tarnwick/crash_report/testing/faultcatch_files.h
//
// Test support: where Faultcatch puts a product's files in the running Wine
// prefix or Windows account, and reading them back.

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_TESTING_FAULTCATCH_FILES_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_TESTING_FAULTCATCH_FILES_H_

#include <filesystem>
#include <string>

namespace crash_reporter {
namespace test {

// %LocalAppData%\Quenby\<product>.
std::filesystem::path ProductDirectory(const std::wstring& product);
// <product directory>\Faultcatch\Tumbrex.
std::filesystem::path DatabaseDirectory(const std::wstring& product);

// The bytes of the file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);
// Replaces the file with `content`.
void WriteAll(const std::filesystem::path& path, const std::string& content);

}  // namespace test
}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_TESTING_FAULTCATCH_FILES_H_
