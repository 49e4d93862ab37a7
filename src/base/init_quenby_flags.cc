// base/init_quenby_flags.cc
//
// Process-start flags read by the process initializer.

#include <string>

#include "absl/flags/flag.h"

ABSL_FLAG(std::string, chroot, "",
          "When running as root, change the root directory to this directory. The value "
          "\"env\" takes it from the environment variable CHROOT and removes that variable.");
ABSL_FLAG(bool, silent_init, false, "No log message on initialization");
