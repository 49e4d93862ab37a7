/*
 * Covers counting into fixed buckets and the generated exponential bounds. The counting tests use
 * the small bounds 0, 10, 20 and inspect every bucket, so a value counted twice or in the wrong
 * place is noticed. The generator tests compare exact bounds, for ranges where the minimum width
 * decides, where geometric steps take over, and where the first bound is 0.
 */
#include "pellan/games/metricsrecorder/histogram_buckets.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(HistogramBucketsTest, BuildsOneBucketPerAdjacentPairOfBounds) {
  HistogramBuckets buckets({0, 10, 20});
  EXPECT_THAT(buckets.buckets(),
              ElementsAre(BucketCount{0, 10, 0}, BucketCount{10, 20, 0}));
  EXPECT_TRUE(buckets.empty());
  // A single bound has no neighbour to pair with, so it makes no bucket.
  EXPECT_TRUE(HistogramBuckets({5}).buckets().empty());
}

TEST(HistogramBucketsTest, CountsIntoTheFirstHoldingBucketOrTheLast) {
  struct Case {
    int64_t value;
    int64_t range_start;
  };
  // The values sit on both sides of each bound; 20 and above lie past the last end and fall to the
  // last bucket.
  const Case cases[] = {{0, 0}, {9, 0}, {10, 10}, {19, 10}, {20, 10},
                        {5000, 10}, {kMax, 10}};
  for (const Case& c : cases) {
    HistogramBuckets buckets({0, 10, 20});
    ASSERT_TRUE(buckets.Add(c.value)) << c.value;
    EXPECT_FALSE(buckets.empty());
    for (const BucketCount& b : buckets.buckets()) {
      EXPECT_EQ(b.count, b.range_start == c.range_start ? 1 : 0) << c.value;
    }
  }
}

TEST(HistogramBucketsTest, RefusesNegativeValuesAndBucketlessHistograms) {
  HistogramBuckets buckets({0, 10, 20});
  EXPECT_FALSE(buckets.Add(-1));
  EXPECT_FALSE(buckets.Add(std::numeric_limits<int64_t>::min()));
  // A refused value must also leave the histogram marked empty, not just uncounted.
  EXPECT_TRUE(buckets.empty());
  for (const BucketCount& b : buckets.buckets()) EXPECT_EQ(b.count, 0);

  HistogramBuckets none;
  EXPECT_FALSE(none.Add(0));
  EXPECT_FALSE(none.Add(7));
  EXPECT_TRUE(none.empty());
}

TEST(MakeExponentialBucketsTest, MinimumWidthWinsForSmallRanges) {
  std::vector<int64_t> expected;
  for (int64_t b = 0; b <= 100; b += 2) expected.push_back(b);
  expected.push_back(kMax);
  // From 2 the geometric step gives about 2.17, rounded to 2, so the minimum width sets the next
  // bound to 4. The 48 interior bounds plus 0, 2, 100 and the maximum make 52.
  const HistogramBuckets buckets = MakeExponentialBuckets(49, 2, 2, 100);
  EXPECT_THAT(buckets.bounds(), ElementsAreArray(expected));
  EXPECT_EQ(buckets.bounds().size(), 52u);
  EXPECT_EQ(buckets.buckets().size(), 51u);
}

TEST(MakeExponentialBucketsTest, GeometricStepsTakeOverFromTheMinimumWidth) {
  const HistogramBuckets buckets = MakeExponentialBuckets(50, 1000, 1000, 150000);
  const std::vector<int64_t>& bounds = buckets.bounds();
  ASSERT_EQ(bounds.size(), 53u);
  // From 15000 the geometric step reaches only 15991, so the minimum width gives 16000. From there
  // it reaches 17057, more than 1000 away, and the geometric steps take over.
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(bounds[i], 1000 * i) << i;
  EXPECT_THAT(std::vector<int64_t>(bounds.begin() + 17, bounds.begin() + 21),
              ElementsAre(17057, 18183, 19384, 20664));
  EXPECT_THAT(std::vector<int64_t>(bounds.end() - 5, bounds.end()),
              ElementsAre(123818, 131994, 140709, 150000, kMax));
}

TEST(MakeExponentialBucketsTest, ZeroFirstBoundStartsWithTheMinimumWidth) {
  // With two buckets left after 10, the middle bound is the geometric mean of 10 and 1000, which
  // is 100.
  EXPECT_THAT(MakeExponentialBuckets(3, 10, 0, 1000).bounds(),
              ElementsAre(0, 10, 100, 1000, kMax));
}

}  // namespace
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
