// pellan/games/tarnwick/logging/delegate/registry_util.h
//
// Reads 32-bit values from the Windows registry. `RegistryUtil` is the seam
// through which the exported functions find their log source, so tests can
// give them a registry of their own.

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_REGISTRY_UTIL_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_REGISTRY_UTIL_H_

#include <cstdint>
#include <string>

#include "absl/status/statusor.h"

namespace tarnwick {
namespace logging {
namespace delegate {

// The predefined registry root keys the recorder reads under.
enum class RegistryRoot {
  kLocalMachine,
  kCurrentUser,
};

struct RegistryLocation {
  RegistryRoot root;
  std::wstring subkey;
  std::wstring value_name;
};

class RegistryUtil {
 public:
  virtual ~RegistryUtil() = default;

  // Reads the REG_DWORD value at `location` through the 64-bit registry view.
  // NOT_FOUND when the key cannot be opened, INVALID_ARGUMENT when the value
  // cannot be queried (also when it is longer than 4 bytes),
  // FAILED_PRECONDITION when its type is not REG_DWORD.
  virtual absl::StatusOr<uint32_t> ReadDword(const RegistryLocation& location) = 0;
};

// The system registry.
class RegistryUtilImpl : public RegistryUtil {
 public:
  absl::StatusOr<uint32_t> ReadDword(const RegistryLocation& location) override;
};

}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_REGISTRY_UTIL_H_
