// base/per_thread.h
//
// Per-thread storage: each thread has an array of `kPerThreadSlots`
// pointer-sized values and the process one destructor per slot. When a
// thread leaves, or when the DLL is unloaded, the values the thread still
// holds are passed to their slots' destructors.
//
//   static const int slot = base::AllocatePerThreadSlot(+[](void* p) { delete Cast(p); });
//   base::SetPerThreadValue(slot, new State);
//
// The destructor table and the destructor passes are portable; the slot
// arrays live behind a Windows thread-local-storage key, and the teardown runs
// from the DLL's thread-local-storage callback.

#ifndef BASE_PER_THREAD_H_
#define BASE_PER_THREAD_H_

namespace base {

inline constexpr int kPerThreadSlots = 64;
// Most passes over a thread's slots at teardown.
inline constexpr int kMaxPerThreadDestructorPasses = 4;

using PerThreadDestructor = void (*)(void* value);

// Reserves a slot whose values are passed to `destructor` (which may be null)
// at thread exit. Returns the slot, or -1 when all slots are taken.
int AllocatePerThreadSlot(PerThreadDestructor destructor);

namespace per_thread_internal {

// Runs the destructors of the values in `slots` (an array of
// `kPerThreadSlots`): in each pass, slot by slot in order, a non-null value
// whose slot has a destructor is cleared and then passed to the destructor.
// Passes repeat while the previous one called a destructor, up to
// `kMaxPerThreadDestructorPasses`; values stored during the last pass are
// left behind.
void RunPerThreadDestructors(void** slots);

// Clears the destructor table (tests only).
void ResetPerThreadSlotsForTesting();

}  // namespace per_thread_internal

#ifdef _WIN32
// The calling thread's value in `slot`, null when it stored none.
void* GetPerThreadValue(int slot);
// Stores `value` in the calling thread's `slot`; creates the thread's array on
// first use.
void SetPerThreadValue(int slot, void* value);

namespace per_thread_internal {
// The thread-local-storage callback: runs the calling thread's teardown for
// thread detach (3) and process detach (0) and ignores other reasons.
void __stdcall OnThreadLocalStorageEvent(void* module, unsigned long reason, void* reserved);
}  // namespace per_thread_internal
#endif  // _WIN32

}  // namespace base

#endif  // BASE_PER_THREAD_H_
