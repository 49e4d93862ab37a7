/*
 * Calls IsThreadInLoaderLock where the answer is known: on ordinary threads, and in a
 * thread-attach callback of this program. The callback leaves its finding in atomics, which the
 * test reads after joining the thread.
 */
#include "tumbrex/util/win/loader_lock.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "gtest/gtest.h"

namespace tumbrex {
namespace {

std::atomic<bool> g_recording{false};
std::atomic<int> g_attach_calls{0};
std::atomic<bool> g_in_loader_lock_at_attach{false};

// Thread-attach notifications run while the loader lock is held, as DLL
// entry points do.
void NTAPI RecordAtThreadAttach(PVOID module, DWORD reason, PVOID reserved) {
  if (reason == DLL_THREAD_ATTACH && g_recording.load()) {
    g_in_loader_lock_at_attach.store(IsThreadInLoaderLock());
    // Counted so that the test can tell a callback that never ran from one that saw no lock.
    g_attach_calls.fetch_add(1);
  }
}

TEST(LoaderLockTest, HeldDuringThreadAttachNotOtherwise) {
  EXPECT_FALSE(IsThreadInLoaderLock());
  g_recording.store(true);
  bool in_lock_on_thread = true;
  std::thread([&in_lock_on_thread] { in_lock_on_thread = IsThreadInLoaderLock(); }).join();
  g_recording.store(false);
  EXPECT_FALSE(in_lock_on_thread);
  ASSERT_GE(g_attach_calls.load(), 1);
  EXPECT_TRUE(g_in_loader_lock_at_attach.load());
}

}  // namespace
}  // namespace tumbrex

// The linker gathers .CRT$XL sections into the table of TLS callbacks. Nothing refers to this
// constant, so "used" keeps it from being dropped.
extern "C" __attribute__((section(".CRT$XLY"), used))
const PIMAGE_TLS_CALLBACK tumbrex_loader_lock_test_callback = tumbrex::RecordAtThreadAttach;
