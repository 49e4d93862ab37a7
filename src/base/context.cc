// base/context.cc

#include "absl/flags/flag.h"

// On by default; a process opts out with --noharden_with_context.
ABSL_FLAG(bool, harden_with_context, true, "Harden WithContext against invalid use cases");
