/*
 * Exercises adding, merging, refused merges and the count limit with the default sketch options.
 * The helpers build summaries from real sketches but take count and moments separately, so that
 * the parts can be made to disagree. Refusals are judged by extracting again afterwards, which
 * also shows that the three counts still match.
 */
#include "pellan/games/metricsrecorder/statistics_aggregator.h"

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gtest/gtest.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

using ::dist_proc::aggregation::AggregatorStateProto;

// Serializes a real sketch of `values`, so the state carries a valid type and a count equal to the
// list's length, 0 for an empty list.
AggregatorStateProto SketchOf(std::initializer_list<int64_t> values) {
  auto sketch = Int64Quantile::Create(DefaultSummarizedOptions());
  for (int64_t v : values) (*sketch)->Add(v);
  AggregatorStateProto state;
  (*sketch)->SerializeToProto(&state);
  return state;
}

StatisticsProto Summary(int64_t n, double mean, double scaled_variance,
                        AggregatorStateProto sketch) {
  StatisticsProto s;
  s.set_num_values(n);
  s.set_mean(mean);
  s.set_scaled_variance(scaled_variance);
  *s.mutable_kll_sketch() = std::move(sketch);
  return s;
}

TEST(StatisticsAggregatorTest, SummarizesAddedValues) {
  auto aggregator = StatisticsAggregator::Create(DefaultSummarizedOptions());
  ASSERT_TRUE(aggregator.ok());
  for (int64_t v : {1, 2, 3}) (*aggregator)->Add(v);
  auto statistics = (*aggregator)->GetStatistics();
  ASSERT_TRUE(statistics.ok()) << statistics.status();
  EXPECT_EQ(statistics->num_values(), 3);
  EXPECT_DOUBLE_EQ(statistics->mean(), 2);
  // Scaled variance is the sum of squared deviations, not divided by the count: (1-2)^2 + (2-2)^2
  // + (3-2)^2 = 2.
  EXPECT_DOUBLE_EQ(statistics->scaled_variance(), 2);
  EXPECT_EQ(statistics->kll_sketch().type(), dist_proc::aggregation::KLL_QUANTILES);
  EXPECT_EQ(statistics->kll_sketch().num_values(), 3);
  // Extraction leaves the aggregator usable.
  (*aggregator)->Add(4);
  EXPECT_EQ((*aggregator)->GetStatistics()->num_values(), 4);
}

TEST(StatisticsAggregatorTest, MergesSummariesExactly) {
  auto aggregator = StatisticsAggregator::Create(DefaultSummarizedOptions());
  (*aggregator)->Add(0);
  (*aggregator)->Add(2);
  ASSERT_TRUE((*aggregator)->Merge(Summary(2, 5, 2, SketchOf({4, 6}))).ok());
  auto statistics = (*aggregator)->GetStatistics();
  ASSERT_TRUE(statistics.ok()) << statistics.status();
  EXPECT_EQ(statistics->num_values(), 4);
  EXPECT_DOUBLE_EQ(statistics->mean(), 3);
  // Each side brings a scaled variance of 2, and the distance between the means 1 and 5 adds
  // (5-1)^2 * 2 * 2 / 4 = 16, giving 20.
  EXPECT_DOUBLE_EQ(statistics->scaled_variance(), 20);
  EXPECT_EQ(statistics->kll_sketch().num_values(), 4);
}

TEST(StatisticsAggregatorTest, RefusedMergesChangeNothing) {
  AggregatorStateProto other_type = SketchOf({4, 6});
  // The count stays 2 and passes Merge's own comparison, so this case reaches the sketch's
  // refusal.
  other_type.set_value_type(dist_proc::aggregation::DefaultOpsType::DOUBLE);
  struct Case {
    const char* name;
    StatisticsProto statistics;
  };
  const Case cases[] = {
      {"count above the sketch's", Summary(5, 5, 2, SketchOf({4, 6}))},
      {"count below the sketch's", Summary(1, 5, 2, SketchOf({4, 6}))},
      {"negative count", Summary(-2, 5, 2, SketchOf({}))},
      {"sketch of another value type", Summary(2, 5, 2, other_type)},
  };
  for (const Case& c : cases) {
    // A fresh aggregator per case, holding one value, keeps the cases independent and makes a
    // stray change visible.
    auto aggregator = StatisticsAggregator::Create(DefaultSummarizedOptions());
    (*aggregator)->Add(10);
    EXPECT_FALSE((*aggregator)->Merge(c.statistics).ok()) << c.name;
    auto statistics = (*aggregator)->GetStatistics();
    ASSERT_TRUE(statistics.ok()) << c.name << ": " << statistics.status();
    EXPECT_EQ(statistics->num_values(), 1) << c.name;
    EXPECT_DOUBLE_EQ(statistics->mean(), 10) << c.name;
    EXPECT_EQ(statistics->kll_sketch().num_values(), 1) << c.name;
  }
}

TEST(StatisticsAggregatorTest, CountsStopAtTheInt64Limit) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  AggregatorStateProto full = SketchOf({7});
  // Only the count is overwritten; the state still comes from the single value 7, since adding
  // 2^63 - 1 values one by one is out of reach.
  full.set_num_values(kMax);
  auto aggregator = StatisticsAggregator::Create(DefaultSummarizedOptions());
  ASSERT_TRUE((*aggregator)->Merge(Summary(kMax, 7, 0, full)).ok());

  // The sketch refuses further values and merges; every count stays at the
  // limit and agrees, so the summary can still be extracted.
  (*aggregator)->Add(9);
  // Count and sketch agree at 1, so the refusal comes from the full sketch, not from the
  // comparison up front.
  EXPECT_FALSE((*aggregator)->Merge(Summary(1, 9, 0, SketchOf({9}))).ok());
  EXPECT_EQ((*aggregator)->num_values(), kMax);
  auto statistics = (*aggregator)->GetStatistics();
  ASSERT_TRUE(statistics.ok()) << statistics.status();
  EXPECT_EQ(statistics->num_values(), kMax);
  EXPECT_EQ(statistics->kll_sketch().num_values(), kMax);
  EXPECT_DOUBLE_EQ(statistics->mean(), 7);
}

}  // namespace
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
