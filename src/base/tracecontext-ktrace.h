// base/tracecontext-ktrace.h
//
// Flags that add kernel-trace annotations around message activity. The
// switch follows `rpc_add_ktrace_annotations`.

#ifndef BASE_TRACECONTEXT_KTRACE_H_
#define BASE_TRACECONTEXT_KTRACE_H_

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(bool, rpc_add_ktrace_annotations);
ABSL_DECLARE_FLAG(bool, rpc_add_ktrace_clear_once);
ABSL_DECLARE_FLAG(bool, rpc_add_ktrace_set_once);

namespace base {

// Whether kernel-trace annotations are to be added.
bool AddKtraceAnnotations();

}  // namespace base

#endif  // BASE_TRACECONTEXT_KTRACE_H_
