// dist_proc/aggregation/internal/pass_on_status.h
//
// DIST_PROC_PASS_ON(status) turns an inner step's error into a
// util::StatusBuilder that records where it is passed on; return it (or
// stream more text into it) to hand the error to the caller.
//
//   if (!status.ok()) return DIST_PROC_PASS_ON(status);

#ifndef DIST_PROC_AGGREGATION_INTERNAL_PASS_ON_STATUS_H_
#define DIST_PROC_AGGREGATION_INTERNAL_PASS_ON_STATUS_H_

#include "absl/status/status.h"
#include "util/task/status_builder.h"

#define DIST_PROC_PASS_ON(status) ::util::StatusBuilder(::absl::Status(status))

#endif  // DIST_PROC_AGGREGATION_INTERNAL_PASS_ON_STATUS_H_
