// tumbrex/util/net/module_version_win.cc

#include "tumbrex/util/net/module_version.h"

#include <memory>

#include "mini_sorrelite/base/logging.h"

namespace tumbrex {

bool GetModuleVersionAndType(const base::FilePath& path, VS_FIXEDFILEINFO* out) {
  const DWORD size = GetFileVersionInfoSizeW(path.value().c_str(), nullptr);
  if (size == 0) {
    // A module without a version resource is an expected case, so only other errors are logged.
    if (GetLastError() != ERROR_RESOURCE_TYPE_NOT_FOUND) {
      PLOG(WARNING) << "GetFileVersionInfoSize: " << path;
    }
    return false;
  }
  std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
  if (!GetFileVersionInfoW(path.value().c_str(), 0, size, data.get())) {
    PLOG(WARNING) << "GetFileVersionInfo: " << path;
    return false;
  }
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The backslash names the root block, which holds the fixed information. `info` then points into
  // `data`, so the structure has to be copied out before the buffer is freed on return.
  if (!VerQueryValueW(data.get(), L"\\", reinterpret_cast<void**>(&info), &length) ||
      info == nullptr || length < sizeof(*info)) {
    PLOG(WARNING) << "VerQueryValue";
    return false;
  }
  *out = *info;
  // Bits outside the mask carry no meaning, so callers get them as zero.
  out->dwFileFlags &= out->dwFileFlagsMask;
  return true;
}

}  // namespace tumbrex
