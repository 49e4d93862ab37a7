// base/proc_maps.cc

#include "base/proc_maps.h"

#include "absl/base/const_init.h"
#include "absl/base/internal/spinlock.h"
#include "absl/flags/flag.h"

namespace base {
namespace {

// Constant-initialized because the flag below registers its update callback during static
// initialization, and Abseil also calls it once at that point.
ABSL_CONST_INIT absl::base_internal::SpinLock prefix_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
std::string* prefix ABSL_GUARDED_BY(prefix_lock) = nullptr;

void SetPrefix(const std::string& value) {
  absl::base_internal::SpinLockHolder lock(&prefix_lock);
  if (!value.empty()) {
    if (prefix == nullptr) prefix = new std::string;
    *prefix = value;
  } else if (prefix != nullptr) {
    // Keeps the string object and empties it, so a null pointer and an empty string both mean no
    // prefix.
    prefix->clear();
  }
}

}  // namespace

std::string ProcfsPrefix() {
  absl::base_internal::SpinLockHolder lock(&prefix_lock);
  // The copy is made under the lock, so a later flag update cannot change what the caller holds.
  return prefix == nullptr ? std::string() : *prefix;
}

}  // namespace base

ABSL_FLAG(std::string, procfs_prefix, "",
          "string to prepend to /proc filenames opened via OpenProcFile")
    .OnUpdate([] { base::SetPrefix(absl::GetFlag(FLAGS_procfs_prefix)); });
