// semaphore.h: a counting semaphore that avoids the kernel when it can.
//
// The count lives in an atomic integer: a positive value is the number of
// units that can be taken without a system call, a negative value the number
// of threads that wait (or are about to wait) on the kernel semaphore behind
// it. Safe for any number of threads.
//
//   ferrun::port::Semaphore done;
//   // worker:  done.Post();
//   // owner:   done.Wait();

#ifndef FERRUN_PORT_SEMAPHORE_H_
#define FERRUN_PORT_SEMAPHORE_H_

#include <atomic>
#include <cstdint>

namespace ferrun {
namespace port {

class Semaphore {
 public:
  // Creates the semaphore holding `initial_count` units (at least 0).
  explicit Semaphore(int32_t initial_count = 0);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  // Closes the kernel semaphore; no thread may wait on it any more.
  ~Semaphore();

  // Adds one unit, waking one waiter if there is one. Returns false only when
  // the kernel refused to wake a waiter.
  bool Post();

  // Takes one unit, blocking until one is there. Returns false when the
  // kernel wait failed; the count is then as before the call.
  bool Wait();

  // Takes one unit if one is there without waiting; returns whether it did.
  bool TryWait();

 private:
  // Kernel half, one per platform.
  void CreateKernelSemaphore();
  void CloseKernelSemaphore();
  bool ReleaseKernelSemaphore();
  bool WaitKernelSemaphore();

  std::atomic<int32_t> count_;
  void* handle_ = nullptr;
};

}  // namespace port
}  // namespace ferrun

#endif  // FERRUN_PORT_SEMAPHORE_H_
