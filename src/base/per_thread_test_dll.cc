// A DLL that holds per-thread storage, for the test that unloads it.

#include <windows.h>

#include "base/per_thread.h"

namespace {

using Observer = void (*)(void* value);
Observer observer = nullptr;
int slot = -1;

void NotifyObserver(void* value) { observer(value); }

}  // namespace

// Stores `value` for the calling thread; `notify` receives it when the
// thread's storage is torn down.
extern "C" __declspec(dllexport) void StorePerThreadValue(void* value, Observer notify) {
  observer = notify;
  if (slot < 0) slot = base::AllocatePerThreadSlot(NotifyObserver);
  base::SetPerThreadValue(slot, value);
}
