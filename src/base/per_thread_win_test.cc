/*
 * Runs the teardown of per-thread values in three ways: by letting real threads exit, by calling
 * the callback by hand, and by unloading a DLL. Destructors are plain functions, so they report
 * through file-level pointers that must be aimed at a live vector before a value is stored.
 * Threads are joined before the results are read, so the recorders need no lock.
 */
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/per_thread.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using per_thread_internal::OnThreadLocalStorageEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<int>* destroyed = nullptr;
std::atomic<int> reach_check{0};
int marker_slot = -1;
int marker = 0;

void RecordInt(void* value) { destroyed->push_back(*static_cast<int*>(value)); }
// Checks that the storage is still reachable while destructors run.
void StorageStillReachable(void*) {
  // 1 means the marker was found and 2 that it was not, which leaves 0 to show that this
  // destructor never ran.
  reach_check = GetPerThreadValue(marker_slot) == &marker ? 1 : 2;
}

class PerThreadWinTest : public ::testing::Test {
 protected:
  PerThreadWinTest() {
    per_thread_internal::ResetPerThreadSlotsForTesting();
    destroyed = &destroyed_;
  }
  ~PerThreadWinTest() override { per_thread_internal::ResetPerThreadSlotsForTesting(); }
  std::vector<int> destroyed_;
};

TEST_F(PerThreadWinTest, DestructorsRunWhenAThreadExits) {
  const int slot = AllocatePerThreadSlot(RecordInt);
  static int one = 1, two = 2;
  std::thread([&] {
    SetPerThreadValue(slot, &one);
    EXPECT_EQ(GetPerThreadValue(slot), &one);
  }).join();
  std::thread([&] { SetPerThreadValue(slot, &two); }).join();
  std::thread([] {}).join();  // never stored a value
  // Joining each thread before starting the next fixes the order 1, 2. The third thread has no
  // slot array, so its exit adds nothing.
  EXPECT_THAT(destroyed_, ElementsAre(1, 2));
  EXPECT_EQ(GetPerThreadValue(slot), nullptr);
}

TEST_F(PerThreadWinTest, StorageIsReachableWhileDestructorsRun) {
  const int check_slot = AllocatePerThreadSlot(StorageStillReachable);
  // Without a destructor this slot is not cleared by the passes, so its value must stay readable
  // for as long as they run.
  marker_slot = AllocatePerThreadSlot(nullptr);
  static int value = 0;
  std::thread([check_slot] {
    SetPerThreadValue(marker_slot, &marker);
    SetPerThreadValue(check_slot, &value);
  }).join();
  EXPECT_EQ(reach_check.load(), 1);
}

TEST_F(PerThreadWinTest, CallbackActsOnDetachOnly) {
  const int slot = AllocatePerThreadSlot(RecordInt);
  static int three = 3;
  SetPerThreadValue(slot, &three);
  OnThreadLocalStorageEvent(nullptr, DLL_PROCESS_ATTACH, nullptr);
  OnThreadLocalStorageEvent(nullptr, DLL_THREAD_ATTACH, nullptr);
  EXPECT_THAT(destroyed_, IsEmpty());
  // Called by hand, the callback tears down the calling thread's array only. It also frees that
  // array and clears the key, so the read below gets null instead of freed memory.
  OnThreadLocalStorageEvent(nullptr, DLL_PROCESS_DETACH, nullptr);
  EXPECT_THAT(destroyed_, ElementsAre(3));
  EXPECT_EQ(GetPerThreadValue(slot), nullptr);
}

std::vector<void*>* dll_destroyed = nullptr;
void RecordFromDll(void* value) { dll_destroyed->push_back(value); }

TEST(PerThreadDllTest, DestructorsRunAtThreadExitAndDllDetach) {
  std::vector<void*> calls;
  dll_destroyed = &calls;
  HMODULE dll = LoadLibraryW(L"base_per_thread_test_dll.dll");
  ASSERT_NE(dll, nullptr) << GetLastError();
  using StoreFn = void (*)(void*, void (*)(void*));
  auto store = reinterpret_cast<StoreFn>(GetProcAddress(dll, "StorePerThreadValue"));
  ASSERT_NE(store, nullptr);
  static int on_thread = 1, on_main = 2;
  std::thread([&] { store(&on_thread, RecordFromDll); }).join();
  EXPECT_THAT(calls, ElementsAre(&on_thread));
  store(&on_main, RecordFromDll);
  // The main thread is still running, so its value cannot go through thread exit. Unloading sends
  // process detach on the thread that calls FreeLibrary, and that thread's value is destroyed
  // then. `store` points into the DLL and must not be called afterwards.
  ASSERT_TRUE(FreeLibrary(dll));
  EXPECT_THAT(calls, ElementsAre(&on_thread, &on_main));
}

}  // namespace
}  // namespace base
