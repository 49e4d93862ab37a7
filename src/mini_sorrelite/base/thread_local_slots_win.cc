// mini_sorrelite/base/thread_local_slots_win.cc

#include "mini_sorrelite/base/thread_local_slots.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "mini_sorrelite/base/lock.h"
#include "mini_sorrelite/base/logging.h"

namespace base {
namespace {

// Bounds the work when destructors keep storing new values, so that a thread can still end.
constexpr int kMaxPasses = 256;

// Stays TLS_OUT_OF_INDEXES until the first AllocateSlot call that obtains an index.
std::atomic<DWORD> g_native_index{TLS_OUT_OF_INDEXES};
// The highest slot handed out. Counting from 0 is what keeps slot 0 unused.
std::atomic<int> g_last_slot{0};
std::atomic<ThreadLocalSlots::Destructor> g_destructors[ThreadLocalSlots::kSlotCount];

Lock& AllocationLock() {
  // Never deleted, so the lock stays usable while static objects are being destroyed.
  static Lock* lock = new Lock();
  return *lock;
}

// Null both when no native index exists yet and when this thread has stored nothing.
void** ThreadTable() {
  const DWORD index = g_native_index.load(std::memory_order_acquire);
  if (index == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<void**>(TlsGetValue(index));
}

void NTAPI OnTlsCallback(PVOID module, DWORD reason, PVOID reserved) {
  if (reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH) {
    ThreadLocalSlots::OnThreadExit();
  }
}

}  // namespace

int ThreadLocalSlots::AllocateSlot(Destructor destructor) {
  Lock& lock = AllocationLock();
  lock.Acquire();
  int slot = 0;
  if (g_native_index.load(std::memory_order_relaxed) == TLS_OUT_OF_INDEXES) {
    // If TlsAlloc fails, the marker value is stored again, the call returns 0 and a later call
    // retries.
    g_native_index.store(TlsAlloc(), std::memory_order_release);
  }
  const int last = g_last_slot.load(std::memory_order_relaxed);
  if (g_native_index.load(std::memory_order_relaxed) != TLS_OUT_OF_INDEXES &&
      last + 1 < kSlotCount) {
    slot = last + 1;
    g_destructors[slot].store(destructor, std::memory_order_relaxed);
    // Published after the destructor, so a thread that acquires this number also sees the
    // destructor of each slot up to it.
    g_last_slot.store(slot, std::memory_order_release);
  }
  lock.Release();
  return slot;
}

void* ThreadLocalSlots::GetValue(int slot) {
  CHECK_GT(slot, 0);
  CHECK_LT(slot, kSlotCount);
  void** table = ThreadTable();
  // Reading never creates a table.
  return table == nullptr ? nullptr : table[slot];
}

void ThreadLocalSlots::SetValue(int slot, void* value) {
  CHECK_GT(slot, 0);
  CHECK_LE(slot, g_last_slot.load(std::memory_order_acquire));
  void** table = ThreadTable();
  if (table == nullptr) {
    // The parentheses zero the table, so slots not yet set read as null.
    table = new void*[kSlotCount]();
    TlsSetValue(g_native_index.load(std::memory_order_relaxed), table);
  }
  table[slot] = value;
}

void ThreadLocalSlots::OnThreadExit() {
  const DWORD index = g_native_index.load(std::memory_order_acquire);
  if (index == TLS_OUT_OF_INDEXES) return;
  void** heap_table = static_cast<void**>(TlsGetValue(index));
  // Covers threads that stored nothing as well as a second call on the same thread.
  if (heap_table == nullptr) return;

  // Destructors that store values write into this copy, so the next pass
  // sees them.
  void* table[kSlotCount];
  memcpy(table, heap_table, sizeof(table));
  // From here on GetValue and SetValue use the stack copy, so the heap table can be freed before
  // any destructor runs.
  TlsSetValue(index, table);
  delete[] heap_table;

  // Read once, so slots allocated by a destructor during the passes are not visited.
  const int last = g_last_slot.load(std::memory_order_acquire);
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool ran_destructor = false;
    for (int slot = last; slot > 0; --slot) {
      void* value = table[slot];
      Destructor destructor = g_destructors[slot].load(std::memory_order_relaxed);
      if (value == nullptr || destructor == nullptr) continue;
      // Cleared before the call, so a value the destructor stores in its own slot is kept for the
      // next pass.
      table[slot] = nullptr;
      destructor(value);
      ran_destructor = true;
    }
    if (!ran_destructor) break;
  }
  // The table lives in this stack frame, so its address must not stay behind in the native slot.
  TlsSetValue(index, nullptr);
}

}  // namespace base

// Runs before the C runtime's own TLS callback (.CRT$XLC onwards).
extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK mini_sorrelite_thread_local_slots_callback = base::OnTlsCallback;
