// mini_sorrelite/base/thread_local_slots.h
//
// `base::ThreadLocalSlots` is a table of 256 pointer-sized values per thread,
// reached through one native thread-local-storage index, with a destructor
// per slot. When a thread leaves (and at process detach) the image's TLS
// callback runs the destructors of the leaving thread's non-null values,
// highest slot first, repeating while destructors store new values (at most
// 256 passes). Slot 0 is never handed out.

#ifndef MINI_SORRELITE_BASE_THREAD_LOCAL_SLOTS_H_
#define MINI_SORRELITE_BASE_THREAD_LOCAL_SLOTS_H_

namespace base {

class ThreadLocalSlots {
 public:
  using Destructor = void (*)(void* value);
  static constexpr int kSlotCount = 256;

  ThreadLocalSlots() = delete;

  // Hands out the next free slot, whose values go to `destructor` (which may
  // be null) when their thread leaves. Returns 0 when every slot is taken or
  // no native index can be had. Safe on any thread.
  static int AllocateSlot(Destructor destructor);

  // Returns the calling thread's value in `slot`, null when none was stored.
  static void* GetValue(int slot);

  // Stores `value` in the calling thread's `slot`, which must have been
  // handed out.
  static void SetValue(int slot, void* value);

  // What the TLS callback does at thread and process detach: runs the
  // calling thread's destructors and drops its table.
  static void OnThreadExit();
};

}  // namespace base

#endif  // MINI_SORRELITE_BASE_THREAD_LOCAL_SLOTS_H_
