// base/resource.cc

#include <cstdint>

#include "absl/flags/flag.h"

// The type is signed, so negative values parse and mean unlimited, like the default.
ABSL_FLAG(int32_t, virtual_memory_limit_mb, 0,
          "Maximum size of the process's address space in MB; unlimited when not positive. "
          "Of little use for limiting real memory.");
