// pellan/games/tarnwick/crash_report/data_directory_win.cc

#include "pellan/games/tarnwick/crash_report/data_directory.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "mini_sorrelite/base/logging.h"
#include "pellan/games/tarnwick/crash_report/text_conversions.h"

namespace crash_reporter {
namespace {

// Creates `path` with all missing parents; an existing directory counts as
// created.
bool CreateDirectoryW(const std::wstring& path) {
  // The shell function returns the error code itself, so GetLastError is not needed. The two
  // "exists" codes make repeated calls for the same path succeed.
  const int code = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
  if (code == ERROR_SUCCESS || code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
    return true;
  }
  LOG(ERROR) << "Error creating directory " << WideToUtf8OrFailed(path) << ": " << code;
  return false;
}

}  // namespace

std::wstring LocalAppDataPath(std::wstring_view product) {
  wchar_t* folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  std::wstring path;
  if (SUCCEEDED(result) && folder != nullptr) {
    path = folder;
  } else {
    LOG(ERROR) << "LocalAppDataPath: can't get %LocalAppData% " << static_cast<long>(result)
               << ", falling back to temp dir";
    // GetTempPathW returns the required size when the buffer is too small, so a length at or above
    // the buffer size means that nothing usable was written.
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(ARRAYSIZE(temp), temp);
    if (length > 0 && length < ARRAYSIZE(temp)) path.assign(temp, length);
  }
  // The shell's buffer is freed on both branches, after its text has been copied into `path`;
  // freeing null does nothing.
  CoTaskMemFree(folder);

  // With the folder C:\Data and the product "App" this gives C:\Data\Quenby\App.
  path += L"\\Quenby\\";
  path += product;
  return CreateDirectoryW(path) ? path : std::wstring();
}

std::wstring FaultcatchDataDirectory(std::wstring_view product) {
  // An empty product is replaced before the call, so its data lands in Quenby\Unknown\Faultcatch
  // and not directly under Quenby.
  const std::wstring product_directory = LocalAppDataPath(product.empty() ? L"Unknown" : product);
  if (product_directory.empty()) return product_directory;
  const std::wstring data_directory = product_directory + L"\\Faultcatch";
  return CreateDirectoryW(data_directory) ? data_directory : std::wstring();
}

}  // namespace crash_reporter
