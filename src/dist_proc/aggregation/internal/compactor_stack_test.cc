/*
 * Checks the level stack's shape and bookkeeping through single adds, weighted adds and merges.
 * Each test seeds its own generator, so the random compaction offsets don't vary between runs, and
 * calls Reset first to get the initial level. Two helpers recount items and weight from the levels
 * themselves, independently of the counters the stack updates as it goes.
 */
#include "dist_proc/aggregation/internal/compactor_stack.h"

#include <cstdint>
#include <random>

#include "absl/random/bit_gen_ref.h"
#include "gtest/gtest.h"

namespace dist_proc {
namespace aggregation {
namespace internal {
namespace {

int64_t HeldItems(const CompactorStack& stack) {
  int64_t n = 0;
  for (const auto& level : stack.levels()) n += static_cast<int64_t>(level.size());
  return n;
}

// Total weight represented: items times 2^level plus the sampler's weight.
int64_t HeldWeight(const CompactorStack& stack) {
  int64_t w = 0;
  for (size_t i = 0; i < stack.levels().size(); ++i) {
    w += static_cast<int64_t>(stack.levels()[i].size()) << i;
  }
  // Weight pending in the sampler is on no level yet, so it has to be added separately.
  if (stack.sampler() != nullptr) w += stack.sampler()->weight();
  return w;
}

TEST(CompactorStackTest, FirstCompactionAtKItems) {
  std::mt19937_64 gen(1);
  absl::BitGenRef ref(gen);
  CompactorStack stack(1000, 8, &ref);
  stack.Reset();
  EXPECT_EQ(stack.total_capacity(), 8);
  for (int i = 0; i < 7; ++i) stack.Add(i);
  ASSERT_EQ(stack.levels().size(), 1u);
  EXPECT_EQ(stack.item_count(), 7);
  // The eighth item brings the count to the capacity of 8, which triggers compaction. Eight items
  // leave 4 whichever offset is drawn, so the sizes below are exact.
  stack.Add(7);
  ASSERT_EQ(stack.levels().size(), 2u);
  EXPECT_TRUE(stack.levels()[0].empty());
  EXPECT_EQ(stack.levels()[1].size(), 4u);
  EXPECT_EQ(stack.item_count(), 4);
}

TEST(CompactorStackTest, InvariantsHoldThroughGrowth) {
  std::mt19937_64 gen(2);
  absl::BitGenRef ref(gen);
  CompactorStack stack(1000, 16, &ref);
  stack.Reset();
  for (int64_t i = 0; i < 200000; ++i) {
    stack.Add(i % 977);
    // Checked after every add, because a compaction pass that stopped too early could be hidden by
    // a later one.
    ASSERT_LT(stack.item_count(), stack.total_capacity());
  }
  EXPECT_EQ(stack.item_count(), HeldItems(stack));
  ASSERT_NE(stack.sampler(), nullptr);
  // Levels below the sampler stay empty.
  for (int i = 0; i < stack.sampler()->log_capacity(); ++i) {
    EXPECT_TRUE(stack.levels()[i].empty()) << i;
  }
  // Halving keeps the represented weight near the count added.
  EXPECT_NEAR(static_cast<double>(HeldWeight(stack)), 200000.0, 200000.0 * 0.05);
}

TEST(CompactorStackTest, WeightedAddWithoutSamplerUsesBinaryLevels) {
  std::mt19937_64 gen(3);
  absl::BitGenRef ref(gen);
  CompactorStack stack(1000, 64, &ref);
  stack.Reset();
  // 5 is 101 in binary, so the value goes to level 0 (weight 1) and level 2 (weight 4). With k =
  // 64, two items are far too few to cause a compaction that would disturb them.
  stack.AddWeighted(9, 5);
  ASSERT_EQ(stack.levels().size(), 3u);
  EXPECT_EQ(stack.levels()[0], std::vector<int64_t>{9});
  EXPECT_TRUE(stack.levels()[1].empty());
  EXPECT_EQ(stack.levels()[2], std::vector<int64_t>{9});
}

TEST(CompactorStackTest, MergeLowersKOnlyFromMultiLevelStacks) {
  std::mt19937_64 gen(4);
  absl::BitGenRef ref(gen);
  CompactorStack big(1000, 64, &ref);
  big.Reset();
  CompactorStack small_one_level(10, 8, &ref);
  small_one_level.Reset();
  small_one_level.Add(1);
  big.MergeFrom(small_one_level);
  EXPECT_EQ(big.k(), 64);
  EXPECT_EQ(big.inv_eps(), 1000);
  CompactorStack small(10, 8, &ref);
  small.Reset();
  // 100 items against an initial capacity of 8 force extra levels, which is what makes the next
  // merge lower k and inv_eps.
  for (int i = 0; i < 100; ++i) small.Add(i);
  ASSERT_GT(small.levels().size(), 1u);
  big.MergeFrom(small);
  EXPECT_EQ(big.k(), 8);
  EXPECT_EQ(big.inv_eps(), 10);
  EXPECT_EQ(big.item_count(), HeldItems(big));
}

TEST(CompactorStackTest, StateMergeGrowsSamplerToStateCapacity) {
  std::mt19937_64 gen(5);
  absl::BitGenRef ref(gen);
  CompactorStack stack(1000, 16, &ref);
  stack.Reset();
  // Log capacity 3 asks for a sampler of at least 2^3 = 8 although its weight is 0. The state is
  // passed directly because MergeFrom would report a weightless sampler as log capacity 0.
  stack.MergeFromState({{1, 2}, {}, {}, {3}}, 16, 1000, 3, 7, 0);
  ASSERT_NE(stack.sampler(), nullptr);
  EXPECT_GE(stack.sampler()->capacity(), 8);
  EXPECT_EQ(stack.item_count(), HeldItems(stack));
  EXPECT_LT(stack.item_count(), stack.total_capacity());
}

TEST(CompactorStackTest, NeverGrowsPastMaxLevels) {
  // A state that puts many items on its top level of 63: compaction must
  // stop there instead of adding a 64th level.
  std::mt19937_64 gen(6);
  absl::BitGenRef ref(gen);
  CompactorStack stack(1000, 3, &ref);
  stack.Reset();
  std::vector<std::vector<int64_t>> levels(CompactorStack::kMaxLevels);
  // The last level has index 62, so each of these 50 items stands for 2^62 values and has no level
  // above to move to.
  levels.back().assign(50, 7);
  stack.MergeFromState(levels, 3, 1000, 0, 0, 0);
  EXPECT_EQ(stack.levels().size(), CompactorStack::kMaxLevels);
  stack.Add(1);
  stack.AddWeighted(2, 1 << 30);
  EXPECT_EQ(stack.levels().size(), CompactorStack::kMaxLevels);
  // The recount shows that adds on a stack already at its level limit still keep item_count_ in
  // step.
  EXPECT_EQ(stack.item_count(), HeldItems(stack));
}

}  // namespace
}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc
