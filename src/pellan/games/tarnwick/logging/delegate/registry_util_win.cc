// pellan/games/tarnwick/logging/delegate/registry_util_win.cc

#include <windows.h>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "pellan/games/tarnwick/logging/delegate/registry_util.h"
#include "util/task/source_location.h"
#include "util/task/status_builder.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

HKEY RootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kCurrentUser:
      return HKEY_CURRENT_USER;
    // Leaves the switch for the final return, so a value outside the enum also ends up at
    // HKEY_LOCAL_MACHINE.
    case RegistryRoot::kLocalMachine:
      break;
  }
  return HKEY_LOCAL_MACHINE;
}

// An error status whose trace names where the reader failed.
absl::Status Failure(absl::StatusCode code, absl::string_view message,
                     util::SourceLocation location = util::SourceLocation::current()) {
  return absl::Status(util::StatusBuilder(absl::Status(code, message), location));
}

}  // namespace

absl::StatusOr<uint32_t> RegistryUtilImpl::ReadDword(const RegistryLocation& location) {
  HKEY key = nullptr;
  // KEY_WOW64_64KEY makes a 32-bit build read the same keys as a 64-bit one. Every open error,
  // access denied included, becomes NOT_FOUND; the number in the message tells them apart.
  const LONG open_error = RegOpenKeyExW(RootKey(location.root), location.subkey.c_str(), 0,
                                        KEY_READ | KEY_WOW64_64KEY, &key);
  if (open_error != ERROR_SUCCESS) {
    return Failure(absl::StatusCode::kNotFound,
                   absl::StrCat("Could not open registry key: ", open_error));
  }
  DWORD type = 0;
  DWORD value = 0;
  // Goes in as the buffer's capacity. A longer value, such as an 8-byte REG_QWORD, makes the query
  // fail with error 234 instead of writing past `value`.
  DWORD size = sizeof(value);
  const LONG query_error = RegQueryValueExW(key, location.value_name.c_str(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(&value), &size);
  // Closed before either result is checked, so each return below leaves no open handle.
  RegCloseKey(key);
  if (query_error != ERROR_SUCCESS) {
    return Failure(absl::StatusCode::kInvalidArgument,
                   absl::StrCat("Error querying registry value: ", query_error));
  }
  // A 4-byte value of another type passes the query, so the size limit alone does not prove that
  // this is a DWORD.
  if (type != REG_DWORD) {
    return Failure(absl::StatusCode::kFailedPrecondition,
                   absl::StrCat("Registry value type was not DWORD: ", type));
  }
  return static_cast<uint32_t>(value);
}

}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
