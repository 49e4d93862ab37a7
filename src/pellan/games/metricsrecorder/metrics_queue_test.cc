/*
 * Drives a queue directly, with no recorder or lock around it, and checks how reports fold into
 * keyed entries and how those entries count as pending. Each test builds its queues through one
 * helper that configures buckets for a single event code, so other codes show the behaviour
 * without a template. Small builders make counter increments, details messages and serialized
 * sketches, which go in through the public methods. Results are read back through the const
 * accessors or from the contents taken out.
 */
#include "pellan/games/metricsrecorder/metrics_queue.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kestrine/pellan/tarnwick/tarnwick_records.pb.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

using ::dist_proc::aggregation::AggregatorStateProto;
using Details = ::wireless_kestrine_pellan_tarnwick::RecordDetails;
using Queue = MetricsQueue<Details>;

// The one code with a bucket template; histogram values under other codes land in an entry without
// buckets.
constexpr int64_t kBucketed = 10;

Queue MakeQueue() {
  HistogramBucketTable table;
  // As the tests below show, -1 falls below the first bound and is not counted, while 5000, above
  // the last bound, is.
  table.emplace(kBucketed, HistogramBuckets({0, 10, 100}));
  // The queue can be neither copied nor moved, so this must return a temporary, which C++17 builds
  // in the caller's variable. With the empty options table, new summarized entries take the
  // default options, or those of an incoming sketch.
  return Queue(std::move(table), {});
}

// Each increment takes two sequence numbers, `first` and `first + 1`, so callers step `first` by
// at least 2 to keep the numbers distinct.
ElapsedItem<Details> Increment(int64_t code, int64_t step, int64_t first,
                               int64_t steady,
                               std::optional<int64_t> descriptor = std::nullopt) {
  ElapsedItem<Details> item;
  item.event_code = code;
  item.first_sequence_number = first;
  item.last_sequence_number = first + 1;
  item.count = step;
  item.start_time = absl::FromUnixSeconds(first);
  item.steady_start = item.steady_end = steady;
  // May stay unset only for `IncrementHighFrequency`; the descriptor variant CHECK-fails without
  // it.
  item.descriptor = descriptor;
  return item;
}

Details WithExits(std::initializer_list<std::pair<int32_t, int64_t>> exits) {
  Details d;
  auto* map = d.mutable_haxm_vcpu_metrics_details()->mutable_exits_by_reason();
  for (const auto& [reason, count] : exits) (*map)[reason] = count;
  return d;
}

TEST(MetricsQueueTest, HistogramEntriesWithoutCountedValuesAreNoContent) {
  Queue queue = MakeQueue();
  // The entry is inserted before the value is tried, so a refused value still leaves one behind.
  EXPECT_FALSE(queue.AddHistogramValue(99, 5, std::nullopt));  // no buckets
  EXPECT_FALSE(queue.AddHistogramValue(kBucketed, -1, std::nullopt));
  // One entry for code 99 and one for `kBucketed`, yet neither counts as pending because neither
  // has counted a value.
  EXPECT_EQ(queue.histograms().size(), 2u);
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Size(), 0);

  EXPECT_TRUE(queue.AddHistogramValue(kBucketed, 5000, std::nullopt));
  EXPECT_FALSE(queue.IsEmpty());
  EXPECT_EQ(queue.Size(), 1);
  EXPECT_EQ(queue.histograms().size(), 2u);
}

// Six details give five keys: the first two hold the same map entries and share one, while the
// unknown field, the explicitly set default and the absent details each stand alone.
TEST(MetricsQueueTest, KeysCompareDetailsByDeterministicBytes) {
  Details unknown = WithExits({{1, 2}});
  unknown.GetReflection()->MutableUnknownFields(&unknown)->AddVarint(999, 1);
  Details defaulted = WithExits({{1, 2}});
  defaulted.mutable_haxm_vcpu_metrics_details()->set_vcpu_id(0);

  Queue queue = MakeQueue();
  const std::optional<Details> details[] = {
      WithExits({{1, 2}, {3, 4}, {5, 6}}),
      WithExits({{5, 6}, {1, 2}, {3, 4}}),  // same entries, other order
      WithExits({{1, 2}}),
      unknown,                               // differs by an unknown field
      defaulted,                             // differs by a default set
      std::nullopt,
  };
  for (const auto& d : details) {
    // The queue takes details by rvalue reference and may move from them, so it gets a copy of the
    // const array element.
    EXPECT_TRUE(queue.AddHistogramValue(kBucketed, 1, std::optional<Details>(d)));
  }
  EXPECT_EQ(queue.histograms().size(), 5u);
  EXPECT_EQ(queue.Size(), 5);
}

TEST(MetricsQueueTest, HighFrequencyIncrementsFoldPerKey) {
  Queue queue = MakeQueue();
  queue.IncrementHighFrequency(Increment(7, 3, 1, 100));
  queue.IncrementHighFrequency(Increment(7, 4, 5, 200));
  queue.IncrementHighFrequency(Increment(8, 1, 9, 300));
  ASSERT_EQ(queue.high_frequency().size(), 2u);
  // This reference points into a flat_hash_map, where a later insert may rehash and invalidate it;
  // the increments further down go to the other map.
  const ElapsedItem<Details>& entry = queue.high_frequency().at(7);
  // Steps 3 + 4 = 7. The first sequence number, start time and steady start stay from the first
  // item, while the last number (5 + 1 = 6) and the steady end come from the second.
  EXPECT_EQ(entry.count, 7);
  EXPECT_EQ(entry.first_sequence_number, 1);
  EXPECT_EQ(entry.last_sequence_number, 6);
  EXPECT_EQ(entry.start_time, absl::FromUnixSeconds(1));
  EXPECT_EQ(entry.steady_start, 100);
  EXPECT_EQ(entry.steady_end, 200);

  queue.IncrementHighFrequencyDescriptor(Increment(7, 1, 11, 0, 1));
  queue.IncrementHighFrequencyDescriptor(Increment(7, 1, 13, 0, 2));
  queue.IncrementHighFrequencyDescriptor(Increment(7, 2, 15, 0, 2));
  ASSERT_EQ(queue.high_frequency_descriptor().size(), 2u);
  // Codes 7 and 8 make two counters, and descriptors 1 and 2 make two more; code 7 is kept
  // separately in each map.
  EXPECT_EQ(queue.Size(), 4);
}

TEST(MetricsQueueTest, CounterSumsStopAtTheInt64Limits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    std::vector<int64_t> steps;
    int64_t count;
  };
  // Saturation applies at each addition, not to the final sum: kMax + kMax stops at kMax, and the
  // following -1 gives kMax - 1.
  const Case cases[] = {
      {{kMax, 1}, kMax},
      {{kMax, kMax, -1}, kMax - 1},  // a limit reached stays a plain value
      {{kMin, -1}, kMin},
      {{kMin, kMin, 1}, kMin + 1},
      {{5, -3, -4}, -2},  // negative steps count down
  };
  for (const Case& c : cases) {
    Queue queue = MakeQueue();
    int64_t first = 1;
    for (int64_t step : c.steps) {
      queue.IncrementHighFrequency(Increment(7, step, first, 0));
      queue.IncrementHighFrequencyDescriptor(Increment(7, step, first, 0, 1));
      first += 2;
    }
    EXPECT_EQ(queue.high_frequency().at(7).count, c.count) << c.steps.size();
    EXPECT_EQ(queue.high_frequency_descriptor().begin()->second.count, c.count);
  }
}

TEST(MetricsQueueTest, ReplacementKeepsConfigurationOnly) {
  Queue queue = MakeQueue();
  queue.PushInstant({});
  queue.IncrementSummarized(1, 1, std::nullopt);
  auto fresh = queue.CloneConfiguration();
  EXPECT_TRUE(fresh->IsEmpty());
  // Being counted proves the bucket template was copied; without it the new entry would have no
  // buckets and return false.
  EXPECT_TRUE(fresh->AddHistogramValue(kBucketed, 3, std::nullopt));
  EXPECT_EQ(fresh->histogram_bucket_table().size(), 1u);
}

TEST(MetricsQueueTest, TakingTheContentsLeavesAnEmptyQueue) {
  Queue queue = MakeQueue();
  InstantItem<Details> item;
  item.event_code = 3;
  Details details;
  details.set_metric_value(4);
  item.details = details;
  queue.PushInstant(std::move(item));
  queue.PushElapsed(Increment(4, 1, 1, 0));
  queue.IncrementHighFrequency(Increment(5, 2, 3, 0));
  queue.AddHistogramValue(kBucketed, 3, std::nullopt);
  queue.IncrementSummarized(6, 1, std::nullopt);

  Queue::Contents contents = queue.TakeContents();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Size(), 0);
  EXPECT_EQ(queue.histogram_bucket_table().size(), 1u);
  ASSERT_EQ(contents.instant_items.size(), 1u);
  // Refers to an item inside `contents`, which must outlive it; the queue no longer holds the
  // item.
  const InstantItem<Details>& taken = *contents.instant_items.begin();
  ASSERT_TRUE(taken.details.has_value());
  EXPECT_EQ(taken.details->metric_value(), 4);
  EXPECT_EQ(contents.elapsed_items.size(), 1u);
  EXPECT_EQ(contents.high_frequency.size(), 1u);
  EXPECT_EQ(contents.histograms.size(), 1u);
  EXPECT_EQ(contents.summarized.size(), 1u);

  // Copies of an item own their details apart.
  InstantItem<Details> copy = taken;
  copy.details->set_metric_value(5);
  EXPECT_EQ(taken.details->metric_value(), 4);
}

AggregatorStateProto SketchOf(std::initializer_list<int64_t> values,
                              int32_t k = 0) {
  auto options = DefaultSummarizedOptions();
  auto sketch = Int64Quantile::Create(options);
  for (int64_t v : values) (*sketch)->Add(v);
  AggregatorStateProto state;
  (*sketch)->SerializeToProto(&state);
  // Overwrites `k` only in the serialized state, after the values were gathered under the default
  // options; 0 leaves the state as serialized.
  if (k != 0) {
    state.MutableExtension(dist_proc::aggregation::kll_quantiles_state)->set_k(k);
  }
  return state;
}

// The figures are stored unchecked beside the sketch, so a case can make them disagree. For values
// 4 and 6 the mean is 5 and the squared deviations sum to 1 + 1 = 2.
StatisticsProto Summary(int64_t n, double mean, double scaled_variance,
                        AggregatorStateProto sketch) {
  StatisticsProto s;
  s.set_num_values(n);
  s.set_mean(mean);
  s.set_scaled_variance(scaled_variance);
  *s.mutable_kll_sketch() = std::move(sketch);
  return s;
}

TEST(MetricsQueueTest, SummarizedValuesFoldPerCodeAndDetails) {
  Queue queue = MakeQueue();
  queue.IncrementSummarized(1, 1, std::nullopt);
  queue.IncrementSummarized(1, 2, std::nullopt);
  queue.IncrementSummarized(1, 3, WithExits({{1, 1}}));
  ASSERT_EQ(queue.summarized().size(), 2u);
  EXPECT_EQ(queue.Size(), 2);
  ASSERT_TRUE(queue.MergeSummarized(1, Summary(2, 5, 2, SketchOf({4, 6})),
                                    std::nullopt)
                  .ok());
  EXPECT_EQ(queue.summarized().size(), 2u);
  // Descriptor 0 is what the queue uses in summarized keys, so a lookup must use it too.
  const Queue::Key plain{1, 0, std::nullopt};
  // Two values added directly plus two merged; the value 3 sits under the key with details.
  EXPECT_EQ(queue.summarized().at(plain)->num_values(), 4);
}

// A summarized entry is pending as soon as it exists, unlike a histogram entry, which must have
// counted a value.
TEST(MetricsQueueTest, EmptySummaryStillMakesAnEntry) {
  Queue queue = MakeQueue();
  ASSERT_TRUE(queue.MergeSummarized(1, Summary(0, 0, 0, SketchOf({})),
                                    std::nullopt)
                  .ok());
  EXPECT_FALSE(queue.IsEmpty());
  EXPECT_EQ(queue.Size(), 1);
}

TEST(MetricsQueueTest, RefusedMergesLeaveTheQueueAsItWas) {
  AggregatorStateProto variance_state;
  variance_state.set_type(dist_proc::aggregation::VARIANCE);
  variance_state.set_num_values(2);
  AggregatorStateProto other_type = SketchOf({4, 6});
  other_type.set_value_type(dist_proc::aggregation::DefaultOpsType::DOUBLE);

  struct Case {
    const char* name;
    StatisticsProto statistics;
    const char* message;  // part of the error, or empty
  };
  const Case cases[] = {
      {"variance state", Summary(2, 5, 2, variance_state),
       "Aggregator is of type VARIANCE"},
      {"k of 2", Summary(2, 5, 2, SketchOf({4, 6}, 2)), ""},
      {"count differs from the sketch's", Summary(5, 5, 2, SketchOf({4, 6})), ""},
      {"negative count", Summary(-1, 5, 2, SketchOf({})), ""},
      {"sketch of another value type", Summary(2, 5, 2, other_type), ""},
  };
  for (const Case& c : cases) {
    // Covers both paths: without an entry, the merge runs on a separate aggregator that is
    // inserted only on success; with one, it runs on the stored aggregator itself.
    for (bool existing : {false, true}) {
      Queue queue = MakeQueue();
      if (existing) queue.IncrementSummarized(1, 42, std::nullopt);
      const absl::Status status =
          queue.MergeSummarized(1, c.statistics, std::nullopt);
      EXPECT_FALSE(status.ok()) << c.name;
      // An empty `message` is found in any text, so such a case checks only that the merge fails.
      EXPECT_NE(status.message().find(c.message), absl::string_view::npos)
          << c.name << ": " << status;
      ASSERT_EQ(queue.summarized().size(), existing ? 1u : 0u) << c.name;
      if (existing) {
        auto& aggregator = queue.summarized().begin()->second;
        // Had the two values with mean 5 been merged in, the count would be 3 and the mean (42 +
        // 10) / 3, about 17.3.
        EXPECT_EQ(aggregator->num_values(), 1) << c.name;
        auto statistics = aggregator->GetStatistics();
        ASSERT_TRUE(statistics.ok()) << c.name;
        EXPECT_DOUBLE_EQ(statistics->mean(), 42) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
