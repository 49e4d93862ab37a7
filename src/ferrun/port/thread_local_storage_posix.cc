/*
 * Keeps one pointer per thread in POSIX thread-specific data, reached through an integer key.
 * Create makes the key, set and get work on the calling thread's slot alone, and delete retires
 * the key for the whole process. Given the invalid key, the last three return false or null
 * without printing, while pthread errors from create, set and delete are reported on stderr.
 */
#include <pthread.h>

#include <cstdio>

#include "ferrun/port/thread_local_storage.h"

namespace ferrun {
namespace port {

// pthread keys are small non-negative integers, so they fit the key type.
ThreadLocalStorageKey CreateThreadLocalStorageKey() {
  pthread_key_t key;
  // With a null destructor, a thread's exit frees nothing, so whoever stores a pointer still owns
  // what it points to.
  int error = pthread_key_create(&key, nullptr);
  if (error != 0) {
    std::fprintf(stderr, "***FERRUN error: Unable to create thread-local storage key: %d\n",
                 error);
    return kInvalidThreadLocalStorageKey;
  }
  return static_cast<ThreadLocalStorageKey>(key);
}

bool SetThreadLocalStorage(ThreadLocalStorageKey key, void* value) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  int error = pthread_setspecific(static_cast<pthread_key_t>(key), value);
  if (error != 0) {
    std::fprintf(stderr, "***FERRUN error: Unable to set thread-local storage pointer: %d\n",
                 error);
    return false;
  }
  return true;
}

void* GetThreadLocalStorage(ThreadLocalStorageKey key) {
  if (key == kInvalidThreadLocalStorageKey) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(key));
}

bool DeleteThreadLocalStorageKey(ThreadLocalStorageKey key) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  int error = pthread_key_delete(static_cast<pthread_key_t>(key));
  if (error != 0) {
    std::fprintf(stderr, "***FERRUN error: Unable to delete thread-local storage key: %d\n",
                 error);
    return false;
  }
  return true;
}

}  // namespace port
}  // namespace ferrun
