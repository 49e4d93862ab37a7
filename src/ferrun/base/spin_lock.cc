/*
 * Takes the lock by retrying a swap of the word from 0 to 1.
 */
#include "ferrun/base/spin_lock.h"

#include "ferrun/port/processor.h"

namespace ferrun {
namespace base {

void SpinLock::Lock() {
  for (int attempt = 1;; ++attempt) {
    if (attempt > 1001) port::YieldThread();
    // A failed exchange overwrites this, so each attempt resets it.
    int32_t expected = 0;
    if (word_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) return;
  }
}

}  // namespace base
}  // namespace ferrun
