// thread_local_storage.h: process-wide thread-local storage slots.
//
// A key names one pointer-sized slot that every thread sees separately.
// Failures write one "***FERRUN error" line straight to standard error and
// report through the result.

#ifndef FERRUN_PORT_THREAD_LOCAL_STORAGE_H_
#define FERRUN_PORT_THREAD_LOCAL_STORAGE_H_

#include <cstdint>

namespace ferrun {
namespace port {

using ThreadLocalStorageKey = int32_t;

// The value that stands for "no key".
inline constexpr ThreadLocalStorageKey kInvalidThreadLocalStorageKey = -1;

// Allocates a new slot; returns kInvalidThreadLocalStorageKey on failure.
ThreadLocalStorageKey CreateThreadLocalStorageKey();

// Stores `value` in this thread's slot of `key`; false for an invalid key or
// when the system refuses.
bool SetThreadLocalStorage(ThreadLocalStorageKey key, void* value);

// Returns this thread's value of `key`; null for an invalid key or an unset
// slot.
void* GetThreadLocalStorage(ThreadLocalStorageKey key);

// Frees the slot; false for an invalid key or when the system refuses.
bool DeleteThreadLocalStorageKey(ThreadLocalStorageKey key);

}  // namespace port
}  // namespace ferrun

#endif  // FERRUN_PORT_THREAD_LOCAL_STORAGE_H_
