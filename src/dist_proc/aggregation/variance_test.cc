/*
 * Exercises Variance through its three inputs: single values, another aggregator and serialized
 * states. Small integers give results that are exact in double and are compared for equality,
 * while random data is compared with a two-pass computation within a tolerance. The remaining
 * tests cover states that must be refused without side effects and counts at the int64 limit,
 * which are reached by merging a made-up state instead of adding values.
 */
#include "dist_proc/aggregation/variance.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dist_proc/aggregation/proto/variance.pb.h"
#include "gtest/gtest.h"

namespace dist_proc {
namespace aggregation {
namespace {

// Leaves encoding_version unset, which MergeFromProto accepts as version 1; a test that needs a
// bad field changes it afterwards.
AggregatorStateProto State(int64_t n, double mean, double scaled) {
  AggregatorStateProto state;
  state.set_type(VARIANCE);
  state.set_num_values(n);
  auto* v = state.MutableExtension(variance_state);
  v->set_mean(mean);
  v->set_scaled_variance(scaled);
  return state;
}

TEST(VarianceTest, SmallCounts) {
  Variance v;
  EXPECT_EQ(v.Result(), 0.0);
  v.Add(1);
  // With one value the divisor n - 1 is 0, so the result is set to 0 instead of computing 0 / 0.
  EXPECT_EQ(v.Result(), 0.0);
  v.Add(2);
  v.Add(3);
  EXPECT_EQ(v.mean(), 2.0);
  EXPECT_EQ(v.scaled_variance(), 2.0);
  EXPECT_EQ(v.Result(), 1.0);
  const AggregatorStatsProto stats = v.GetStats();
  EXPECT_EQ(stats.num_values(), 3);
  EXPECT_EQ(stats.GetExtension(variance_stats).mean(), 2.0);
  EXPECT_EQ(stats.GetExtension(variance_stats).variance(), 1.0);
  v.Reset();
  EXPECT_EQ(v.num_values(), 0);
  EXPECT_EQ(v.mean(), 0.0);
}

TEST(VarianceTest, MatchesTwoPassAndMergesExactly) {
  std::mt19937_64 gen(3);
  std::normal_distribution<double> dist(1000.0, 25.0);
  std::vector<double> xs(10001);
  for (double& x : xs) x = dist(gen);
  Variance all, left, right;
  for (size_t i = 0; i < xs.size(); ++i) {
    all.Add(xs[i]);
    (i < 3000 ? left : right).Add(xs[i]);
  }
  double mean = 0;
  for (double x : xs) mean += x;
  mean /= xs.size();
  double m2 = 0;
  for (double x : xs) m2 += (x - mean) * (x - mean);
  EXPECT_NEAR(all.mean(), mean, 1e-9 * std::abs(mean));
  EXPECT_NEAR(all.scaled_variance(), m2, 1e-9 * m2);
  EXPECT_NEAR(all.Result(), m2 / (xs.size() - 1), 1e-9 * m2);
  // The sides hold 3000 and 7001 values, so the merge is tested with unequal weights.
  ASSERT_TRUE(left.MergeFromAggregator(right));
  EXPECT_EQ(left.num_values(), 10001);
  EXPECT_NEAR(left.mean(), mean, 1e-9 * std::abs(mean));
  EXPECT_NEAR(left.scaled_variance(), m2, 1e-9 * m2);
}

TEST(VarianceTest, MergesStates) {
  Variance v;
  // An empty state merged into an empty aggregator must leave the mean at 0, not NaN from 0 / 0.
  ASSERT_TRUE(v.MergeFromProto(State(0, 0, 0)));
  EXPECT_EQ(v.num_values(), 0);
  EXPECT_EQ(v.mean(), 0.0);
  ASSERT_TRUE(v.MergeFromProto(State(2, 1, 2)));
  ASSERT_TRUE(v.MergeFromProto(State(2, 5, 2)));
  EXPECT_EQ(v.num_values(), 4);
  EXPECT_EQ(v.mean(), 3.0);
  // 2 + 2 from the two states, plus 4 * 4 * 2 * 2 / 4 = 16 for the distance between their means.
  EXPECT_EQ(v.scaled_variance(), 20.0);

  AggregatorStateProto out;
  ASSERT_TRUE(v.SerializeToProto(&out));
  EXPECT_FALSE(out.has_encoding_version());
  EXPECT_FALSE(out.has_value_type());
  Variance copy;
  ASSERT_TRUE(copy.MergeFromProto(out));
  EXPECT_EQ(copy.num_values(), v.num_values());
  EXPECT_EQ(copy.mean(), v.mean());
  EXPECT_EQ(copy.scaled_variance(), v.scaled_variance());
  EXPECT_FALSE(v.SerializeToProto(nullptr));
  EXPECT_EQ(v.TrySerializeToProto(nullptr).message(),
            "SerializeToProto returned false; see ERROR log");
}

TEST(VarianceTest, RejectsForeignStatesUnchanged) {
  std::vector<AggregatorStateProto> bad;
  bad.push_back(State(1, 1, 0));
  bad.back().set_encoding_version(2);
  bad.push_back(State(1, 1, 0));
  bad.back().set_type(KLL_QUANTILES);
  bad.push_back(State(-1, 1, 0));
  bad.push_back(State(1, 1, 0));
  bad.back().ClearExtension(variance_state);
  // The count is in range by itself, but the aggregator below already holds one value, so the sum
  // would pass the int64 limit.
  bad.push_back(State(std::numeric_limits<int64_t>::max(), 1, 0));
  for (const AggregatorStateProto& state : bad) {
    Variance v;
    v.Add(7);
    EXPECT_FALSE(v.MergeFromProto(state)) << state.ShortDebugString();
    EXPECT_EQ(v.TryMergeFromProto(state).message(),
              "MergeFromProto returned false; see ERROR log");
    EXPECT_EQ(v.num_values(), 1);
    EXPECT_EQ(v.mean(), 7.0);
  }
}

TEST(VarianceTest, CountsStopAtTheInt64Limit) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // A value past the limit cannot be counted and changes nothing.
  Variance full;
  ASSERT_TRUE(full.MergeFromProto(State(kMax, 4, 8)));
  EXPECT_TRUE(full.Add(1000));
  EXPECT_EQ(full.num_values(), kMax);
  EXPECT_EQ(full.mean(), 4.0);
  EXPECT_EQ(full.scaled_variance(), 8.0);

  Variance other;
  ASSERT_TRUE(other.MergeFromProto(State(kMax - 1, 4, 8)));
  ASSERT_TRUE(full.MergeFromAggregator(other));
  EXPECT_EQ(full.num_values(), kMax);
  // The weights are added as doubles, about 2^64 in total. Dividing by the capped count instead
  // would give a mean near 8.
  EXPECT_EQ(full.mean(), 4.0);
}

}  // namespace
}  // namespace aggregation
}  // namespace dist_proc
