// pellan/games/metricsrecorder/metrics_queue.h
//
// `MetricsQueue<Details>` holds what a recorder was told since its last
// flush: instant and elapsed items in arrival order, and counters,
// histograms and summarized metrics folded per key. It never drops, limits
// or reorders anything, and takes no lock: every operation runs under the
// recorder's queue mutex, and after a flush swaps it out the queue is read by
// the flushing thread alone.
//
//   MetricsQueue<RecordDetails> queue(histogram_table, {});
//   queue.PushInstant(std::move(item));
//   queue.AddHistogramValue(10008, 17, std::nullopt);
//   auto fresh = queue.CloneConfiguration();  // at flush time
//   MetricsQueue<RecordDetails>::Contents pending = queue.TakeContents();

#ifndef PELLAN_GAMES_METRICSRECORDER_METRICS_QUEUE_H_
#define PELLAN_GAMES_METRICSRECORDER_METRICS_QUEUE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "pellan/games/metricsrecorder/chunked_vector.h"
#include "pellan/games/metricsrecorder/histogram_buckets.h"
#include "pellan/games/metricsrecorder/queue_items.h"
#include "pellan/games/metricsrecorder/statistics.pb.h"
#include "pellan/games/metricsrecorder/statistics_aggregator.h"
#include "tlog/check.h"
#include "util/math/saturating_arithmetic.h"
#include "util/task/status_builder.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

// Event code to the sketch options of that code's summarized metrics.
using SummarizedOptionsTable =
    absl::flat_hash_map<int64_t, dist_proc::aggregation::KllQuantileOptions>;

template <typename Details>
class MetricsQueue {
 public:
  using Key = MetricKey<Details>;
  using KeyView = MetricKeyView<Details>;
  template <typename Value>
  using KeyMap = MetricKeyMap<Details, Value>;
  using Instant = InstantItem<Details>;
  using Elapsed = ElapsedItem<Details>;

  // Everything a queue holds, handed to batch building as one value.
  // Instant and elapsed items are in append order; stored items never move.
  struct Contents {
    ChunkedVector<Instant> instant_items;
    ChunkedVector<Elapsed> elapsed_items;
    KeyMap<HistogramBuckets> histograms;
    KeyMap<std::unique_ptr<StatisticsAggregator>> summarized;
    absl::flat_hash_map<int64_t, Elapsed> high_frequency;
    KeyMap<Elapsed> high_frequency_descriptor;
  };

  MetricsQueue(HistogramBucketTable histogram_bucket_table,
               SummarizedOptionsTable summarized_options_table)
      : histogram_bucket_table_(std::move(histogram_bucket_table)),
        summarized_options_table_(std::move(summarized_options_table)) {}

  MetricsQueue(const MetricsQueue&) = delete;
  MetricsQueue& operator=(const MetricsQueue&) = delete;

  // Returns an empty queue with copies of this queue's configuration tables.
  std::unique_ptr<MetricsQueue> CloneConfiguration() const {
    return std::make_unique<MetricsQueue>(histogram_bucket_table_,
                                          summarized_options_table_);
  }

  void PushInstant(Instant&& item) {
    contents_.instant_items.push_back(std::move(item));
  }
  void PushElapsed(Elapsed&& item) {
    contents_.elapsed_items.push_back(std::move(item));
  }

  // Folds a counter increment (`item.count` is the step, negative steps
  // count down) into the entry of its code: a new code takes the item whole;
  // a known one adds the step, stopping at the int64 limits, and takes the
  // item's last sequence number and steady end.
  void IncrementHighFrequency(Elapsed item) {
    const int64_t code = item.event_code;
    Fold(contents_.high_frequency, code, [code] { return code; }, std::move(item));
  }

  // As `IncrementHighFrequency`, keyed by code, descriptor and details. The
  // item's descriptor must be present.
  void IncrementHighFrequencyDescriptor(Elapsed item) {
    CHECK(item.descriptor.has_value())
        << "high_frequency_descriptor_event.descriptor.has_value()";
    const KeyView view{item.event_code, *item.descriptor, DetailsOf(item.details)};
    Fold(
        contents_.high_frequency_descriptor, view,
        [&item] { return Key{item.event_code, *item.descriptor, item.details}; },
        std::move(item));
  }

  // Counts `value` in the histogram of (code, details), creating the entry
  // from the code's bucket template (or with no buckets) when it is new.
  // Returns true when the value was counted.
  bool AddHistogramValue(int64_t event_code, int64_t value,
                         std::optional<Details>&& details) {
    auto& histograms = contents_.histograms;
    auto it = histograms.find(KeyView{event_code, 0, DetailsOf(details)});
    if (it == histograms.end()) {
      auto tmpl = histogram_bucket_table_.find(event_code);
      it = histograms
               .emplace(Key{event_code, 0, std::move(details)},
                        tmpl == histogram_bucket_table_.end()
                                            ? HistogramBuckets()
                                            : tmpl->second)
               .first;
    }
    return it->second.Add(value);
  }

  // Adds `value` to the summarized metric of (code, details).
  void IncrementSummarized(int64_t event_code, int64_t value,
                           std::optional<Details>&& details) {
    auto& summarized = contents_.summarized;
    auto it = summarized.find(KeyView{event_code, 0, DetailsOf(details)});
    if (it == summarized.end()) {
      auto created = StatisticsAggregator::Create(OptionsFor(event_code));
      CHECK_OK(created.status());
      it = summarized.emplace(Key{event_code, 0, std::move(details)},
                              std::move(*created))
               .first;
    }
    it->second->Add(value);
  }

  // Merges a summary computed elsewhere into the summarized metric of
  // (code, details). A new key's sketch takes the options of the incoming
  // sketch. On failure the queue is as it was: a refused merge neither adds
  // a key nor touches the values already gathered for one.
  absl::Status MergeSummarized(int64_t event_code,
                               const StatisticsProto& statistics,
                               std::optional<Details>&& details) {
    auto incoming = Int64Quantile::OptionsFromProto(statistics.kll_sketch());
    if (!incoming.ok()) {
      return util::StatusBuilder(absl::Status(incoming.status()));
    }
    auto& summarized = contents_.summarized;
    auto it = summarized.find(KeyView{event_code, 0, DetailsOf(details)});
    if (it != summarized.end()) return it->second->Merge(statistics);

    auto table_entry = summarized_options_table_.find(event_code);
    auto created = StatisticsAggregator::Create(
        table_entry == summarized_options_table_.end() ? *incoming
                                                       : table_entry->second);
    if (!created.ok()) return created.status();
    absl::Status merged = (*created)->Merge(statistics);
    if (!merged.ok()) return merged;
    summarized.emplace(Key{event_code, 0, std::move(details)}, std::move(*created));
    return absl::OkStatus();
  }

  // True when nothing is pending: no items, no counters, no summarized
  // entry, and no histogram entry that has counted a value.
  bool IsEmpty() const {
    const Contents& c = contents_;
    if (!c.instant_items.empty() || !c.elapsed_items.empty() ||
        !c.high_frequency.empty() || !c.high_frequency_descriptor.empty() ||
        !c.summarized.empty()) {
      return false;
    }
    for (const auto& [key, buckets] : c.histograms) {
      if (!buckets.empty()) return false;
    }
    return true;
  }

  // The number of pending entries: items, counters, summarized entries and
  // histogram entries that have counted a value.
  int64_t Size() const {
    const Contents& c = contents_;
    int64_t size = static_cast<int64_t>(
        c.instant_items.size() + c.elapsed_items.size() +
        c.high_frequency.size() + c.high_frequency_descriptor.size() +
        c.summarized.size());
    for (const auto& [key, buckets] : c.histograms) {
      if (!buckets.empty()) ++size;
    }
    return size;
  }

  const HistogramBucketTable& histogram_bucket_table() const {
    return histogram_bucket_table_;
  }
  const SummarizedOptionsTable& summarized_options_table() const {
    return summarized_options_table_;
  }
  const ChunkedVector<Instant>& instant_items() const {
    return contents_.instant_items;
  }
  const ChunkedVector<Elapsed>& elapsed_items() const {
    return contents_.elapsed_items;
  }
  const KeyMap<HistogramBuckets>& histograms() const {
    return contents_.histograms;
  }
  const absl::flat_hash_map<int64_t, Elapsed>& high_frequency() const {
    return contents_.high_frequency;
  }
  const KeyMap<Elapsed>& high_frequency_descriptor() const {
    return contents_.high_frequency_descriptor;
  }
  const KeyMap<std::unique_ptr<StatisticsAggregator>>&
  summarized() const {
    return contents_.summarized;
  }

  // Moves everything pending out, for batch building; the queue is left
  // empty with its configuration.
  Contents TakeContents() { return std::exchange(contents_, Contents()); }

 private:
  template <typename T>
  static const Details* DetailsOf(const T& details) {
    return details.has_value() ? &*details : nullptr;
  }

  // Looks the entry up by `lookup`; a new entry takes the key `make_key()`.
  template <typename Map, typename Lookup, typename MakeKey>
  static void Fold(Map& map, const Lookup& lookup, MakeKey make_key,
                   Elapsed item) {
    auto it = map.find(lookup);
    if (it == map.end()) {
      map.emplace(make_key(), std::move(item));
      return;
    }
    Elapsed& entry = it->second;
    entry.count = util::SaturatingAdd(entry.count, item.count);
    entry.last_sequence_number = item.last_sequence_number;
    entry.steady_end = item.steady_end;
  }

  dist_proc::aggregation::KllQuantileOptions OptionsFor(int64_t event_code) {
    auto it = summarized_options_table_.find(event_code);
    return it == summarized_options_table_.end() ? DefaultSummarizedOptions()
                                                 : it->second;
  }

  HistogramBucketTable histogram_bucket_table_;
  SummarizedOptionsTable summarized_options_table_;
  Contents contents_;
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_METRICS_QUEUE_H_
