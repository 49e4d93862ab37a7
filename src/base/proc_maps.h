// base/proc_maps.h
//
// The prefix put before /proc file names, from the flag `procfs_prefix`.

#ifndef BASE_PROC_MAPS_H_
#define BASE_PROC_MAPS_H_

#include <string>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(std::string, procfs_prefix);

namespace base {

// The current prefix; empty when none is set.
std::string ProcfsPrefix();

}  // namespace base

#endif  // BASE_PROC_MAPS_H_
