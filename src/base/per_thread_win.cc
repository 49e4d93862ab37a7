// base/per_thread_win.cc
//
// The thread-local-storage key that holds each thread's slot array, and the
// callback through which the loader runs a leaving thread's destructors. The
// callback is the first entry of the image's callback list (.CRT$XLB), ahead
// of the C runtime's own.

#include <windows.h>

#include <atomic>

#include "absl/base/internal/raw_logging.h"
#include "base/per_thread.h"

namespace base {
namespace {

std::atomic<DWORD> key{TLS_OUT_OF_INDEXES};

DWORD GetKey() {
  DWORD current = key.load(std::memory_order_acquire);
  if (current != TLS_OUT_OF_INDEXES) return current;
  const DWORD obtained = TlsAlloc();
  if (obtained == TLS_OUT_OF_INDEXES) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "key != TLS_OUT_OF_INDEXES", "");
  }
  if (!key.compare_exchange_strong(current, obtained, std::memory_order_acq_rel)) {
    TlsFree(obtained);
    return current;
  }
  return obtained;
}

[[maybe_unused]] const DWORD key_at_load = GetKey();

}  // namespace

void* GetPerThreadValue(int slot) {
  auto* slots = static_cast<void**>(TlsGetValue(GetKey()));
  return slots == nullptr ? nullptr : slots[slot];
}

void SetPerThreadValue(int slot, void* value) {
  const DWORD k = GetKey();
  auto* slots = static_cast<void**>(TlsGetValue(k));
  if (slots == nullptr) {
    slots = new void*[kPerThreadSlots]();
    TlsSetValue(k, slots);
  }
  slots[slot] = value;
}

namespace per_thread_internal {

void __stdcall OnThreadLocalStorageEvent(void*, unsigned long reason, void*) {
  if (reason != DLL_THREAD_DETACH && reason != DLL_PROCESS_DETACH) return;
  const DWORD k = key.load(std::memory_order_acquire);
  if (k == TLS_OUT_OF_INDEXES) return;
  auto* slots = static_cast<void**>(TlsGetValue(k));
  if (slots == nullptr) return;
  // Destructors may still reach the storage while they run.
  TlsSetValue(k, slots);
  RunPerThreadDestructors(slots);
  TlsSetValue(k, nullptr);
  delete[] slots;
}

}  // namespace per_thread_internal
}  // namespace base

// The loader walks the callbacks between the C runtime's .CRT$XLA and
// .CRT$XLZ markers; referencing _tls_used keeps the image's TLS directory.
extern "C" {
extern const IMAGE_TLS_DIRECTORY _tls_used;
__attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK
    base_per_thread_tls_callback = base::per_thread_internal::OnThreadLocalStorageEvent;
__attribute__((used)) const void* const base_per_thread_tls_directory = &_tls_used;
}
