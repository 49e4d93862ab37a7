// base/per_thread.cc

#include "base/per_thread.h"

#include "absl/base/const_init.h"
#include "absl/base/internal/spinlock.h"

namespace base {
namespace {

// Constant-initialized, so static initializers in other files can allocate slots whatever order
// they run in.
ABSL_CONST_INIT absl::base_internal::SpinLock table_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
PerThreadDestructor destructors[kPerThreadSlots] ABSL_GUARDED_BY(table_lock) = {};
bool allocated[kPerThreadSlots] ABSL_GUARDED_BY(table_lock) = {};

}  // namespace

int AllocatePerThreadSlot(PerThreadDestructor destructor) {
  absl::base_internal::SpinLockHolder lock(&table_lock);
  // The lowest free slot is taken, so slots go out as 0, 1, 2 and so on.
  for (int slot = 0; slot < kPerThreadSlots; ++slot) {
    if (!allocated[slot]) {
      allocated[slot] = true;
      destructors[slot] = destructor;
      return slot;
    }
  }
  return -1;
}

namespace per_thread_internal {

void RunPerThreadDestructors(void** slots) {
  // Works on a copy so that destructors run without the spin lock held; one that allocates a slot
  // would otherwise wait for itself forever. Destructors registered after the copy are not seen by
  // this run.
  PerThreadDestructor snapshot[kPerThreadSlots];
  {
    absl::base_internal::SpinLockHolder lock(&table_lock);
    for (int slot = 0; slot < kPerThreadSlots; ++slot) snapshot[slot] = destructors[slot];
  }
  for (int pass = 0; pass < kMaxPerThreadDestructorPasses; ++pass) {
    bool called = false;
    for (int slot = 0; slot < kPerThreadSlots; ++slot) {
      void* value = slots[slot];
      if (snapshot[slot] == nullptr || value == nullptr) continue;
      // Cleared before the call, so a value the destructor stores here is kept and found by the
      // next pass.
      slots[slot] = nullptr;
      snapshot[slot](value);
      called = true;
    }
    if (!called) break;
  }
}

void ResetPerThreadSlotsForTesting() {
  absl::base_internal::SpinLockHolder lock(&table_lock);
  for (int slot = 0; slot < kPerThreadSlots; ++slot) {
    destructors[slot] = nullptr;
    allocated[slot] = false;
  }
}

}  // namespace per_thread_internal
}  // namespace base
