// pellan/games/tarnwick/crash_report/testing/faultcatch_files_win.cc

#include "pellan/games/tarnwick/crash_report/testing/faultcatch_files.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>

namespace crash_reporter {
namespace test {

// Builds per-user paths under the local application data folder, and reads and writes whole files
// as raw bytes. DatabaseDirectory extends the path that ProductDirectory returns, so both share
// one base.
std::filesystem::path ProductDirectory(const std::wstring& product) {
  wchar_t* folder = nullptr;
  std::filesystem::path path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) path = folder;
  // The shell allocates this buffer and the caller frees it even after a failed call;
  // CoTaskMemFree accepts null.
  CoTaskMemFree(folder);
  return path / L"Quenby" / product;
}

std::filesystem::path DatabaseDirectory(const std::wstring& product) {
  return ProductDirectory(product) / L"Faultcatch" / L"Tumbrex";
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& path, const std::string& content) {
  // The temporary stream closes at the end of this statement, so the content is flushed before the
  // function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace test
}  // namespace crash_reporter
