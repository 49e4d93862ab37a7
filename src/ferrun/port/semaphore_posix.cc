/*
 * Supplies the kernel half of Semaphore with a heap-allocated POSIX sem_t held in handle_.
 */
#include <semaphore.h>

#include <cerrno>

#include "ferrun/port/semaphore.h"

namespace ferrun {
namespace port {

void Semaphore::CreateKernelSemaphore() {
  sem_t* sem = new sem_t;
  // Shared between threads only, and starting at 0 because count_ holds the initial units. On
  // failure handle_ stays null, which makes release and wait return false.
  if (sem_init(sem, 0, 0) != 0) {
    delete sem;
    sem = nullptr;
  }
  handle_ = sem;
}

void Semaphore::CloseKernelSemaphore() {
  sem_t* sem = static_cast<sem_t*>(handle_);
  if (sem != nullptr) {
    sem_destroy(sem);
    delete sem;
  }
  handle_ = nullptr;
}

bool Semaphore::ReleaseKernelSemaphore() {
  return handle_ != nullptr && sem_post(static_cast<sem_t*>(handle_)) == 0;
}

bool Semaphore::WaitKernelSemaphore() {
  if (handle_ == nullptr) return false;
  int result;
  // A signal handler can interrupt sem_wait without a unit being taken, so EINTR means wait again.
  do {
    result = sem_wait(static_cast<sem_t*>(handle_));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace port
}  // namespace ferrun
