// util/task/contrib/status_macros/ret_check.cc

#include "util/task/contrib/status_macros/ret_check.h"

#include "absl/flags/flag.h"

// The single definition of the flag that ret_check.h declares; it is off unless set.
ABSL_FLAG(bool, ret_check_abort_on_failure, false,
          "Forces RET_CHECK* macros to behave like CHECK and crash the process on failure.  It "
          "can be useful in some test cases, but not recommended in production.");
