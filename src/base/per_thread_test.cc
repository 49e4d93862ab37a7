/*
 * Checks slot allocation and the destructor passes without starting a thread: the fixture supplies
 * a plain array as the slots and the tests run the passes over it. Destructors are bare function
 * pointers that cannot capture state, so they reach the fixture's recorder and array through
 * file-level pointers set anew for each test.
 */
#include "base/per_thread.h"

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using per_thread_internal::ResetPerThreadSlotsForTesting;
using per_thread_internal::RunPerThreadDestructors;
using ::testing::ElementsAre;

std::vector<void*>* calls = nullptr;
void** current_slots = nullptr;
int restore_slot = -1;

void Record(void* value) { calls->push_back(value); }
// Stores its value back into its own slot every time it runs.
void RecordAndRestore(void* value) {
  calls->push_back(value);
  current_slots[restore_slot] = value;
}

class PerThreadDestructorsTest : public ::testing::Test {
 protected:
  PerThreadDestructorsTest() {
    // The slot table is shared by the whole process; resetting it makes each test allocate from
    // slot 0 again.
    ResetPerThreadSlotsForTesting();
    calls = &calls_;
    current_slots = slots_;
  }
  ~PerThreadDestructorsTest() override { ResetPerThreadSlotsForTesting(); }

  void* slots_[kPerThreadSlots] = {};
  std::vector<void*> calls_;
  int a_ = 1, b_ = 2, c_ = 3;
};

TEST_F(PerThreadDestructorsTest, RunsInSlotOrderAndClearsValues) {
  const int first = AllocatePerThreadSlot(Record);
  const int no_destructor = AllocatePerThreadSlot(nullptr);
  const int empty = AllocatePerThreadSlot(Record);
  const int last = AllocatePerThreadSlot(Record);
  // Stored last slot first, so the expected order can come only from the slot numbers.
  slots_[last] = &c_;
  slots_[first] = &a_;
  slots_[no_destructor] = &b_;
  (void)empty;
  RunPerThreadDestructors(slots_);
  EXPECT_THAT(calls_, ElementsAre(&a_, &c_));
  EXPECT_EQ(slots_[first], nullptr);
  EXPECT_EQ(slots_[last], nullptr);
  EXPECT_EQ(slots_[no_destructor], &b_);
}

TEST_F(PerThreadDestructorsTest, ValueStoredAgainRunsAtMostFourTimes) {
  restore_slot = AllocatePerThreadSlot(RecordAndRestore);
  slots_[restore_slot] = &a_;
  RunPerThreadDestructors(slots_);
  // Each pass finds the value the previous one put back, so the run stops at the limit of 4 passes
  // and the fourth store stays behind.
  EXPECT_THAT(calls_, ElementsAre(&a_, &a_, &a_, &a_));
  EXPECT_EQ(slots_[restore_slot], &a_);
}

TEST_F(PerThreadDestructorsTest, AllocationStopsAtTheSlotCount) {
  for (int i = 0; i < kPerThreadSlots; ++i) EXPECT_EQ(AllocatePerThreadSlot(Record), i);
  EXPECT_EQ(AllocatePerThreadSlot(Record), -1);
}

}  // namespace
}  // namespace base
