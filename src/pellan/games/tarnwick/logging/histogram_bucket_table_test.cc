/*
 * Checks the shared bucket table in two ways: its shape (one instance, four codes, the number of
 * bounds, no counts) and the bucket that a single value falls into. The second test works on a
 * fresh copy of a template for each value, so the cases do not affect each other or the shared
 * table.
 */
#include "pellan/games/tarnwick/logging/histogram_bucket_table.h"

#include <cstdint>
#include <limits>

#include "gtest/gtest.h"

namespace tarnwick {
namespace logging {
namespace {

using ::pellan::games::metricsrecorder::BucketCount;
using ::pellan::games::metricsrecorder::HistogramBuckets;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(HistogramBucketTableTest, HoldsTheFourHistogramCodes) {
  const auto& table = GetHistogramBucketTable();
  EXPECT_EQ(&table, &GetHistogramBucketTable());
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table.at(10001).bounds().size(), 52u);
  EXPECT_EQ(table.at(10005).bounds().size(), 53u);
  EXPECT_EQ(table.at(10006).bounds().size(), 53u);
  EXPECT_EQ(table.at(10008).bounds().size(), 86u);
  EXPECT_EQ(table.at(10008).buckets().size(), 85u);
  // Recorders start from these templates, so a count left in one would show up as a value nobody
  // recorded.
  for (const auto& [code, buckets] : table) EXPECT_TRUE(buckets.empty());
}

TEST(HistogramBucketTableTest, CountsEveryBoundaryIntoItsBucket) {
  struct Case {
    int64_t code;
    int64_t value;
    int64_t range_start;
    int64_t range_end;
  };
  // A range includes its start and excludes its end: 1 counts in 0 to 2, and 2 in 2 to 4. Frame
  // time differs at the top, where 2000 and 5000 still count in the bucket 1000 to 2000; the other
  // codes end in a bucket up to kMax.
  const Case cases[] = {
      {10001, 0, 0, 2},        {10001, 1, 0, 2},       {10001, 2, 2, 4},
      {10001, 99, 98, 100},    {10001, 100, 100, kMax}, {10001, kMax, 100, kMax},
      {10005, 999, 0, 1000},   {10005, 16000, 16000, 17057},
      {10005, 17056, 16000, 17057}, {10005, 150000, 150000, kMax},
      {10006, 140709, 140709, 150000},
      {10008, 0, 0, 1},        {10008, 34, 34, 36},    {10008, 35, 34, 36},
      {10008, 50, 50, 54},     {10008, 53, 50, 54},    {10008, 150, 150, 200},
      {10008, 999, 950, 1000}, {10008, 1000, 1000, 2000},
      {10008, 1999, 1000, 2000}, {10008, 2000, 1000, 2000},
      {10008, 5000, 1000, 2000},
  };
  for (const Case& c : cases) {
    // A copy, since Add changes the counts and the table is const.
    HistogramBuckets buckets = GetHistogramBucketTable().at(c.code);
    ASSERT_TRUE(buckets.Add(c.value)) << c.code << " " << c.value;
    int counted = 0;
    for (const BucketCount& b : buckets.buckets()) {
      if (b.count == 0) continue;
      ++counted;
      EXPECT_EQ(b.range_start, c.range_start) << c.code << " " << c.value;
      EXPECT_EQ(b.range_end, c.range_end) << c.code << " " << c.value;
    }
    EXPECT_EQ(counted, 1);
  }
}

}  // namespace
}  // namespace logging
}  // namespace tarnwick
