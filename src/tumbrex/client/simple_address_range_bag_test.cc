/*
 * Exercises the bag through its public calls: filling all 64 pairs, refusing the next range, and
 * freeing a pair only when base and size both match. Each test builds its own bag, so neither
 * depends on the other's contents. A refusal is checked both by the false result and by the
 * captured log text, so rewording a log message breaks these tests.
 */
#include "tumbrex/client/simple_address_range_bag.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"

namespace tumbrex {
namespace {

using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Without the is_active() check, a count for (0, 0) would include every free pair.
size_t CountInUse(const SimpleAddressRangeBag& bag, uint64_t base, uint64_t size) {
  size_t count = 0;
  for (size_t i = 0; i < SimpleAddressRangeBag::kNumEntries; ++i) {
    const SimpleAddressRangeBag::Entry& entry = bag.entry(i);
    if (entry.is_active() && entry.base == base && entry.size == size) ++count;
  }
  return count;
}

TEST(SimpleAddressRangeBagTest, FillsEveryPairThenRefuses) {
  SimpleAddressRangeBag bag;
  ScopedLogCapture capture;
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(bag.Insert(0x1000, 16));
  EXPECT_THAT(capture.Messages(), IsEmpty());
  EXPECT_FALSE(bag.Insert(0x1000, 16));
  EXPECT_THAT(capture.Messages(), ElementsAre("no space available to insert range"));
  // Removing one copy frees exactly one pair.
  EXPECT_TRUE(bag.Remove(0x1000, 16));
  EXPECT_EQ(CountInUse(bag, 0x1000, 16), 63u);
  // Pair 0 is the only free one, because Remove cleared the first of the 64 equal copies.
  EXPECT_TRUE(bag.Insert(0x2000, 32));
  EXPECT_EQ(bag.entry(0).base, 0x2000u);
}

TEST(SimpleAddressRangeBagTest, RemovesOnlyAnEqualPair) {
  SimpleAddressRangeBag bag;
  ASSERT_TRUE(bag.Insert(0x1000, 16));
  ScopedLogCapture capture;
  EXPECT_FALSE(bag.Remove(0x1000, 8));
  EXPECT_FALSE(bag.Remove(0x1008, 16));
  EXPECT_THAT(capture.Messages(),
              ElementsAre("did not find range to remove", "did not find range to remove"));
  // A free pair equals (0, 0), so removing that changes nothing.
  EXPECT_TRUE(bag.Remove(0, 0));
  EXPECT_EQ(CountInUse(bag, 0x1000, 16), 1u);
  EXPECT_TRUE(bag.Remove(0x1000, 16));
  EXPECT_FALSE(bag.entry(0).is_active());
}

}  // namespace
}  // namespace tumbrex
