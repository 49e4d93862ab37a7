/*
 * Keeps the count in an atomic and calls the kernel only when a thread must sleep or be woken.
 * Wait lowers the count before sleeping, and a Post that raises it from a negative value releases
 * one kernel unit.
 */
#include "ferrun/port/semaphore.h"

namespace ferrun {
namespace port {

Semaphore::Semaphore(int32_t initial_count)
    : count_(initial_count > 0 ? initial_count : 0) {
  CreateKernelSemaphore();
}

Semaphore::~Semaphore() { CloseKernelSemaphore(); }

bool Semaphore::Post() {
  if (count_.fetch_add(1) + 1 > 0) return true;
  return ReleaseKernelSemaphore();
}

bool Semaphore::Wait() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int32_t count = count_.load();
    while (count > 0) {
      if (count_.compare_exchange_weak(count, count - 1)) return true;
    }
  }
  // The old value decides: 1 means a unit arrived since the loops and is taken, while 0 becomes -1
  // and this thread sleeps.
  if (count_.fetch_sub(1) > 0) return true;
  if (WaitKernelSemaphore()) return true;
  count_.fetch_add(1);
  return false;
}

bool Semaphore::TryWait() {
  int32_t count = count_.load();
  while (count > 0) {
    if (count_.compare_exchange_weak(count, count - 1)) return true;
  }
  return false;
}

}  // namespace port
}  // namespace ferrun
