// mini_sorrelite/base/lock_win.cc

#include "mini_sorrelite/base/lock.h"

namespace base {

// Forwards to one critical section, which the constructor must initialize before any thread calls
// Acquire.
Lock::Lock() { InitializeCriticalSectionAndSpinCount(&critical_section_, 2000); }

void Lock::Acquire() { EnterCriticalSection(&critical_section_); }

void Lock::Release() { LeaveCriticalSection(&critical_section_); }

}  // namespace base
