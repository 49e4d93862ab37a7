/*
 * Checks when and in which order slot destructors run as threads end. The destructors append to a
 * shared list under a mutex, because they run on the leaving thread while the test reads from its
 * own. Each test starts short-lived threads, joins them and then inspects the list, so it relies
 * on the TLS callback having run by the time join returns.
 */
#include "mini_sorrelite/base/thread_local_slots.h"

#include <mutex>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

std::mutex g_mutex;
std::vector<std::pair<int, void*>> g_destroyed;  // (slot, value)
int g_first_slot = 0;
int g_second_slot = 0;
int g_storage[4];

void Record(int slot, void* value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_destroyed.emplace_back(slot, value);
}

// Stores a new value in the higher slot, already visited in this pass, so a
// second pass must run.
void DestroyFirst(void* value) {
  Record(g_first_slot, value);
  // Only the first stored value triggers the new store, so the passes come to an end.
  if (value == &g_storage[0]) ThreadLocalSlots::SetValue(g_second_slot, &g_storage[2]);
}

void DestroySecond(void* value) { Record(g_second_slot, value); }

TEST(ThreadLocalSlotsTest, DestructorsRunAtThreadExitHighestSlotFirstUntilNoneRuns) {
  g_first_slot = ThreadLocalSlots::AllocateSlot(&DestroyFirst);
  g_second_slot = ThreadLocalSlots::AllocateSlot(&DestroySecond);
  ASSERT_GT(g_first_slot, 0);
  // Slots are handed out in sequence, which makes the second one the higher and thus the first to
  // be destroyed.
  ASSERT_EQ(g_second_slot, g_first_slot + 1);

  std::thread([] {
    EXPECT_EQ(ThreadLocalSlots::GetValue(g_first_slot), nullptr);
    ThreadLocalSlots::SetValue(g_first_slot, &g_storage[0]);
    ThreadLocalSlots::SetValue(g_second_slot, &g_storage[1]);
    EXPECT_EQ(ThreadLocalSlots::GetValue(g_second_slot), &g_storage[1]);
  }).join();

  std::lock_guard<std::mutex> lock(g_mutex);
  // Pass one visits the second slot, then the first, whose destructor refills the second. Pass two
  // finds that value and destroys it.
  EXPECT_THAT(g_destroyed, ::testing::ElementsAre(std::make_pair(g_second_slot, &g_storage[1]),
                                                  std::make_pair(g_first_slot, &g_storage[0]),
                                                  std::make_pair(g_second_slot, &g_storage[2])));
  // This thread never stored anything.
  EXPECT_EQ(ThreadLocalSlots::GetValue(g_first_slot), nullptr);
}

TEST(ThreadLocalSlotsTest, ThreadsWithoutValuesRunNoDestructor) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_destroyed.clear();
  }
  const int slot = ThreadLocalSlots::AllocateSlot(&DestroyFirst);
  ASSERT_GT(slot, 0);
  // This thread never gets a table, so the exit code returns early.
  std::thread([] {}).join();
  // Storing null does create a table, but null values are skipped when it is torn down.
  std::thread([slot] { ThreadLocalSlots::SetValue(slot, nullptr); }).join();
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_TRUE(g_destroyed.empty());
}

}  // namespace
}  // namespace base
