/*
 * Exercises the KLL quantile sketch through its public calls: settling k from the options,
 * tracking count, extremes and weight, rank accuracy, merging, and refusing to count past the
 * int64 maximum. Most tests build sketches with Make, which ties them to a seeded generator owned
 * by the test. Rank checks flatten a sketch into sorted value and weight pairs, which MaxRankError
 * then walks once. Log text is read by registering a sink around the calls that should log.
 */
#include "dist_proc/aggregation/kll_quantile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "absl/random/bit_gen_ref.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tlog/log_sink.h"

namespace dist_proc {
namespace aggregation {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps only the message text of each entry. A test has to remove the sink before it goes out of
// scope, because registration passes its address.
class CapturingSink : public tlog::LogSink {
 public:
  void Send(const tlog::LogEntry& entry) override {
    lines.emplace_back(entry.text_message());
  }
  std::vector<std::string> lines;
};

// The sketch refers to *gen and does not own it, so the generator must outlive each sketch built
// from these options. A k of 0 asks for k to be derived from the two inverse bounds; 1000 and
// 100000 give 4096, as the table below checks.
KllQuantileOptions Options(std::mt19937_64* gen, int32_t k = 0) {
  KllQuantileOptions o;
  o.inv_eps = 1000;
  o.inv_delta = 100000;
  o.k = k;
  o.random_generator = absl::BitGenRef(*gen);
  return o;
}

std::unique_ptr<KLLQuantile> Make(std::mt19937_64* gen, int32_t k = 0) {
  auto sketch = KLLQuantile::Create(Options(gen, k));
  // ASSERT_TRUE cannot be used here, since it expands to a bare return and this function returns a
  // value.
  EXPECT_TRUE(sketch.ok()) << sketch.status();
  return *std::move(sketch);
}

// Weighted items of a sketch, ascending.
std::vector<std::pair<int64_t, int64_t>> WeightedItems(const KLLQuantile& s) {
  std::vector<std::pair<int64_t, int64_t>> items;
  const auto& levels = s.stack().levels();
  for (size_t i = 0; i < levels.size(); ++i) {
    // An item at level i stands for 2^i added values: weight 1 at level 0, weight 8 at level 3.
    for (int64_t v : levels[i]) items.emplace_back(v, int64_t{1} << i);
  }
  // The sampler may be absent or hold nothing. When it holds an item, that item counts with the
  // weight the sampler reports, not with a power of two taken from a level.
  if (s.stack().sampler() && s.stack().sampler()->weight() > 0) {
    items.emplace_back(s.stack().sampler()->item(), s.stack().sampler()->weight());
  }
  std::sort(items.begin(), items.end());
  return items;
}

// Largest |estimated rank - true rank| / n over evenly spaced ranks, for a
// sketch of the values 0 .. n-1.
double MaxRankError(const KLLQuantile& s, int64_t n, int queries) {
  const auto items = WeightedItems(s);
  int64_t total = 0;
  for (const auto& [v, w] : items) total += w;
  double worst = 0;
  // The items are sorted and the queried values never decrease, so idx and below only move forward
  // and one pass serves all queries.
  size_t idx = 0;
  int64_t below = 0;
  for (int q = 1; q <= queries; ++q) {
    // Integer division picks the queried value. For n = 1000000 and 1000 queries, q = 1 gives 999,
    // whose true rank is 1000 / 1000000 = 0.001; the last query gives n - 1, with true rank 1.
    const int64_t value = (n - 1) * q / queries;
    while (idx < items.size() && items[idx].first <= value) below += items[idx++].second;
    const double estimated = static_cast<double>(below) / total;
    const double truth = static_cast<double>(value + 1) / n;
    worst = std::max(worst, std::abs(estimated - truth));
  }
  return worst;
}

// A k of 0 means derive it; a positive k is used directly, even beside an inv_eps of 0. The limits
// 3 and 536870908 bind both given and derived values, and with inv_eps_only set an inv_delta of 0
// is accepted.
TEST(KLLQuantileCreateTest, DerivesOrRejectsK) {
  struct Case {
    int64_t inv_eps;
    int64_t inv_delta;
    int32_t k;
    bool inv_eps_only;
    int32_t want_k;  // 0: creation fails
    std::string message;
  };
  const Case cases[] = {
      {1000, 100000, 0, false, 4096, ""},
      {1000, 0, 0, true, 2954, ""},
      {1, 0, 0, true, 3, ""},
      {0, 0, 7, false, 7, ""},
      {0, 0, 2, false, 0, "Provided k:2 but k needs to be >= 3 and <= 536870908."},
      {0, 0, -1, false, 0, "k must be >= 0"},
      {0, 100000, 0, false, 0,
       "Provided inv_eps:0 but inv_eps needs to be >= 1 and <= 200000000."},
      {1000, 1, 0, false, 0,
       "Provided inv_delta:1 but inv_delta needs to be >= 2 and <= 2000000000."},
      {1, 2, 0, false, 0,
       "Provided inv_eps (=1) and inv_delta (=2) resulted in too small or too "
       "large compactor size (expected at least 3 and at most 536870908 but "
       "obtained 1). Please increase or decrease the size of inv_eps and/or "
       "inv_delta."},
      {200000000, 0, 0, true, 0,
       "Provided inv_eps (=200000000) resulted in either too small or too large "
       "compactor size (expected at least 3 and at most 536870908 but obtained "
       "792622660). Please increase or decrease the size of inv_eps."},
  };
  for (const Case& c : cases) {
    KllQuantileOptions o;
    o.inv_eps = c.inv_eps;
    o.inv_delta = c.inv_delta;
    o.k = c.k;
    o.use_inv_eps_only = c.inv_eps_only;
    auto sketch = KLLQuantile::Create(o);
    // Zero can mark failure because no valid k is below 3.
    if (c.want_k == 0) {
      ASSERT_FALSE(sketch.ok());
      EXPECT_EQ(sketch.status().code(), absl::StatusCode::kInvalidArgument);
      EXPECT_EQ(sketch.status().message(), c.message);
    } else {
      ASSERT_TRUE(sketch.ok()) << sketch.status();
      EXPECT_EQ((*sketch)->k(), c.want_k);
      // A new sketch has its whole capacity equal to k.
      EXPECT_EQ((*sketch)->stack().total_capacity(), c.want_k);
    }
  }
}

TEST(KLLQuantileTest, TracksCountMinMaxAndWeights) {
  std::mt19937_64 gen(7);
  auto s = Make(&gen);
  for (int64_t v : {5, -3, 12}) ASSERT_TRUE(s->Add(v));
  // Zero and negative weights succeed but add nothing: the count stays 3, and 100 never becomes
  // the maximum.
  EXPECT_TRUE(s->AddWeighted(100, 0));
  EXPECT_TRUE(s->AddWeighted(100, -5));
  EXPECT_EQ(s->num_values(), 3);
  // One call with weight 5 counts as five values, so the count goes from 3 to 8.
  EXPECT_TRUE(s->AddWeighted(-40, 5));
  EXPECT_EQ(s->num_values(), 8);
  EXPECT_EQ(s->min(), -40);
  EXPECT_EQ(s->max(), 12);
  int64_t weight = 0;
  // However the weight is spread over levels, the stored items together must account for every
  // value added.
  for (const auto& [v, w] : WeightedItems(*s)) weight += w;
  EXPECT_EQ(weight, 8);
}

TEST(KLLQuantileTest, AccuracyOverOneMillionValues) {
  std::mt19937_64 gen(2024);
  auto s = Make(&gen);
  constexpr int64_t kN = 1000000;
  std::vector<int64_t> values(kN);
  for (int64_t i = 0; i < kN; ++i) values[i] = i;
  // Shuffling keeps the test from relying on sorted input. The sketch draws from the same
  // generator, so a new seed changes both the order and the sketch's random choices.
  std::shuffle(values.begin(), values.end(), gen);
  for (int64_t v : values) ASSERT_TRUE(s->Add(v));
  EXPECT_EQ(s->num_values(), kN);
  // The bound is 1 / inv_eps for the inv_eps of 1000 set in Options.
  EXPECT_LE(MaxRankError(*s, kN, 1000), 0.001);
  EXPECT_LT(s->stack().item_count(), s->stack().total_capacity());
  // Each stored int64 takes 8 bytes, so the reported memory must exceed the items alone.
  EXPECT_GT(s->MemoryUsage(), static_cast<int64_t>(8 * s->stack().item_count()));
}

TEST(KLLQuantileTest, MergeMatchesSketchOfUnion) {
  std::mt19937_64 gen(11);
  constexpr int64_t kN = 200000;
  auto a = Make(&gen, 256);
  auto b = Make(&gen, 256);
  // Sketch a gets the multiples of 3 (66667 values) and b the other 133333. The overall minimum 0
  // is in a and the maximum 199999 in b, so the checks after the merge need the extremes of both
  // sides.
  for (int64_t i = 0; i < kN; ++i) (i % 3 == 0 ? a : b)->Add(i);
  ASSERT_TRUE(a->MergeFromAggregator(*b));
  EXPECT_EQ(a->num_values(), kN);
  EXPECT_EQ(a->min(), 0);
  EXPECT_EQ(a->max(), kN - 1);
  // A k of 256 keeps the rank error near 1/k.
  EXPECT_LE(MaxRankError(*a, kN, 1000), 0.02);
}

TEST(KLLQuantileTest, MergeRules) {
  std::mt19937_64 gen(3);
  auto s = Make(&gen, 100);
  auto empty = Make(&gen, 10);
  auto o = KLLQuantile::Create([&] {
    auto opt = Options(&gen, 10);
    opt.encoding_version = 3;
    return opt;
  }());
  ASSERT_TRUE(o.ok());
  // An empty sketch only raises the encoding version.
  ASSERT_TRUE(s->MergeFromAggregator(**o));
  EXPECT_EQ(s->encoding_version(), 3);
  EXPECT_EQ(s->num_values(), 0);
  EXPECT_EQ(s->k(), 100);
  ASSERT_TRUE(s->MergeFromAggregator(*empty));
  // Fifty values do not fit a capacity of 10 at a single level, so this sketch has compacted
  // before it is merged.
  for (int i = 0; i < 50; ++i) (*o)->Add(i);
  ASSERT_TRUE(s->MergeFromAggregator(**o));
  EXPECT_EQ(s->k(), 10);  // several levels and a smaller k
  s->Reset();
  EXPECT_EQ(s->k(), 10);  // Reset keeps a lowered k
  EXPECT_EQ(s->num_values(), 0);
  EXPECT_EQ(s->stack().levels().size(), 1u);
}

TEST(KLLQuantileTest, CountOverflowIsRefusedAndLogged) {
  std::mt19937_64 gen(5);
  auto s = Make(&gen);
  AggregatorStateProto state;
  auto big = Make(&gen);
  big->Add(1);
  ASSERT_TRUE(big->SerializeToProto(&state));
  // Raising the count in a serialized one-item state reaches the limit without adding that many
  // values. Merging it into an empty sketch still fits, as 0 plus the maximum does not overflow.
  state.set_num_values(std::numeric_limits<int64_t>::max());
  ASSERT_TRUE(s->TryMergeFromProto(state).ok());
  absl::Status status = s->TryAdd(2);
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(status.message(),
            "Trying to add an item to a KLL instance whose number of added "
            "items already reached its maximum value: 9223372036854775807");
  // The refused add must leave the count as it was.
  EXPECT_EQ(s->num_values(), std::numeric_limits<int64_t>::max());
  CapturingSink sink;
  tlog::AddLogSink(&sink);
  EXPECT_FALSE(s->Add(2));
  EXPECT_FALSE(s->MergeFromAggregator(*big));
  // Unregister before the sink is destroyed at the end of the test.
  tlog::RemoveLogSink(&sink);
  // The status passed on carries where it was passed on; the lines do not.
  const std::string overflow =
      "OUT_OF_RANGE: Trying to add an item to a KLL instance whose number of added items "
      "already reached its maximum value: 9223372036854775807";
  // ElementsAre also requires that nothing else was logged: one line from Add and one from the
  // merge, which puts its own prefix before the same status.
  EXPECT_THAT(sink.lines, ElementsAre(overflow, "Error merging from aggregator: " + overflow));
}

TEST(KLLQuantileTest, EmptyResultAndStats) {
  std::mt19937_64 gen(1);
  auto s = Make(&gen);
  EXPECT_FALSE(s->NewResultIterator()->HasNext());
  EXPECT_EQ(&s->Result(), &s->Result());
  const AggregatorStatsProto stats = s->GetStats();
  // An empty sketch leaves the count unset instead of reporting 0.
  EXPECT_FALSE(stats.has_num_values());
}

}  // namespace
}  // namespace aggregation
}  // namespace dist_proc
