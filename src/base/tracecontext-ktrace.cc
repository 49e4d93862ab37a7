// base/tracecontext-ktrace.cc

#include "base/tracecontext-ktrace.h"

#include <atomic>

#include "absl/flags/flag.h"

namespace base {
namespace {

// Mirrors the rpc_add_ktrace_annotations flag into an atomic that the flag's update callback
// refreshes, so AddKtraceAnnotations costs one load and no flag lookup.
std::atomic<bool> add_ktrace_annotations{false};

}  // namespace

// Relaxed order is enough because the value guards no other data; a thread may merely notice a
// change a little late.
bool AddKtraceAnnotations() { return add_ktrace_annotations.load(std::memory_order_relaxed); }

}  // namespace base

ABSL_FLAG(bool, rpc_add_ktrace_annotations, false,
          "Make extra system calls when sending and receiving messages so that ktrace can "
          "easily get timestamps for message activity. Put each new hash/name into stderr once.")
    .OnUpdate([] {
      base::add_ktrace_annotations.store(absl::GetFlag(FLAGS_rpc_add_ktrace_annotations),
                                         std::memory_order_relaxed);
    });
ABSL_FLAG(bool, rpc_add_ktrace_clear_once, true, "Clear all new hash/name bits.");
ABSL_FLAG(bool, rpc_add_ktrace_set_once, false, "Set all new hash/name bits.");
