/*
 * Supplies the kernel half of Semaphore with an unnamed Win32 semaphore.
 */
#include <windows.h>

#include "ferrun/port/semaphore.h"

namespace ferrun {
namespace port {

void Semaphore::CreateKernelSemaphore() {
  // Starts at 0 because count_ holds the initial units. If creation fails the handle is null, and
  // release and wait then report false.
  handle_ = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
}

void Semaphore::CloseKernelSemaphore() {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
}

bool Semaphore::ReleaseKernelSemaphore() {
  return ReleaseSemaphore(handle_, 1, nullptr) != FALSE;
}

bool Semaphore::WaitKernelSemaphore() {
  return WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
}

}  // namespace port
}  // namespace ferrun
