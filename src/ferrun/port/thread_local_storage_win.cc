/*
 * Keeps one pointer per thread in a Windows TLS index, handed out as an integer key. Create
 * allocates the index, set and get touch the calling thread's slot alone, and delete gives the
 * index back. The invalid key is refused before any Windows call, and failures of create, set and
 * delete print GetLastError.
 */
#include <windows.h>

#include <cstdio>

#include "ferrun/port/thread_local_storage.h"

namespace ferrun {
namespace port {

ThreadLocalStorageKey CreateThreadLocalStorageKey() {
  DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) {
    std::fprintf(stderr, "***FERRUN error: Unable to create thread-local storage key: %lu\n",
                 static_cast<unsigned long>(GetLastError()));
    return kInvalidThreadLocalStorageKey;
  }
  return static_cast<ThreadLocalStorageKey>(index);
}

bool SetThreadLocalStorage(ThreadLocalStorageKey key, void* value) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  if (!TlsSetValue(static_cast<DWORD>(key), value)) {
    std::fprintf(stderr, "***FERRUN error: Unable to set thread-local storage pointer: %lu\n",
                 static_cast<unsigned long>(GetLastError()));
    return false;
  }
  return true;
}

void* GetThreadLocalStorage(ThreadLocalStorageKey key) {
  if (key == kInvalidThreadLocalStorageKey) return nullptr;
  // TlsGetValue resets the thread's last error on success, so a caller that needs an earlier error
  // code must read it first.
  return TlsGetValue(static_cast<DWORD>(key));
}

bool DeleteThreadLocalStorageKey(ThreadLocalStorageKey key) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  if (!TlsFree(static_cast<DWORD>(key))) {
    std::fprintf(stderr, "***FERRUN error: Unable to delete thread-local storage key: %lu\n",
                 static_cast<unsigned long>(GetLastError()));
    return false;
  }
  return true;
}

}  // namespace port
}  // namespace ferrun
