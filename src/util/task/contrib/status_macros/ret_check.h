// util/task/contrib/status_macros/ret_check.h
//
// `ret_check_abort_on_failure` makes failed return checks end the process
// like a failed CHECK.

#ifndef UTIL_TASK_CONTRIB_STATUS_MACROS_RET_CHECK_H_
#define UTIL_TASK_CONTRIB_STATUS_MACROS_RET_CHECK_H_

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(bool, ret_check_abort_on_failure);

#endif  // UTIL_TASK_CONTRIB_STATUS_MACROS_RET_CHECK_H_
