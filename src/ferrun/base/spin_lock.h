// spin_lock.h: a one-word lock for very short critical sections.
//
// Acquisition spins on a compare-and-swap and, after 1001 failed attempts,
// yields the processor before each further attempt.

#ifndef FERRUN_BASE_SPIN_LOCK_H_
#define FERRUN_BASE_SPIN_LOCK_H_

#include <atomic>
#include <cstdint>

namespace ferrun {
namespace base {

class SpinLock {
 public:
  void Lock();
  void Unlock() { word_.store(0, std::memory_order_release); }

 private:
  std::atomic<int32_t> word_{0};
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_SPIN_LOCK_H_
