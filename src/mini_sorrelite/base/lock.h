// mini_sorrelite/base/lock.h
//
// `base::Lock` is a mutual-exclusion lock over one Windows critical section
// with a spin count of 2000. The owning thread may acquire it again (each
// Acquire needs its Release). A lock is never destroyed: keep it in storage
// that lives as long as the process.

#ifndef MINI_SORRELITE_BASE_LOCK_H_
#define MINI_SORRELITE_BASE_LOCK_H_

#include <windows.h>

namespace base {

class Lock {
 public:
  Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  // Blocks until the calling thread holds the lock.
  void Acquire();
  // Releases one Acquire of the calling thread.
  void Release();

 private:
  CRITICAL_SECTION critical_section_;
};

}  // namespace base

#endif  // MINI_SORRELITE_BASE_LOCK_H_
