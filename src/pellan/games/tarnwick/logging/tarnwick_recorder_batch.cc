// pellan/games/tarnwick/logging/tarnwick_recorder_batch.cc
//
// Batch building: stamps the folded entries, renumbers sequence numbers per
// session, applies the per-code rate limit and hands every surviving item to
// the record manager, grouped by kind.

#include <cstdint>
#include <utility>
#include <vector>

#include "absl/container/btree_map.h"
#include "absl/container/btree_set.h"
#include "absl/container/flat_hash_map.h"
#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"
#include "util/math/saturating_arithmetic.h"

namespace tarnwick {
namespace logging {
namespace {

using ::pellan::games::metricsrecorder::HistogramItem;
using ::pellan::games::metricsrecorder::Session;
using ::pellan::games::metricsrecorder::SummarizedItem;
using Instant = ::pellan::games::metricsrecorder::InstantItem<RecordDetails>;
using Elapsed = ::pellan::games::metricsrecorder::ElapsedItem<RecordDetails>;

// Counts items per event code and decides which the rate limit drops.
class RateLimiter {
 public:
  RateLimiter(const RecorderOptions& options, RateLimitedCounts* dropped)
      : options_(options), dropped_(dropped) {}

  // Returns true when the item may go into the batch.
  bool Admit(int64_t code, const std::optional<int64_t>& descriptor) {
    if (options_.rate_limit == 0) return true;
    if (++counts_[code] <= options_.rate_limit) return true;
    const auto& report_code = options_.rate_limit_exceeded_event_code;
    if (report_code.has_value() &&
        !(code == *report_code && descriptor == *report_code)) {
      ++(*dropped_)[code];
    }
    return false;
  }

 private:
  const RecorderOptions& options_;
  RateLimitedCounts* const dropped_;
  absl::flat_hash_map<int64_t, int64_t> counts_;
};

// Makes the header of an item stamped at flush time.
Instant BatchTimeHeader(const BatchContext& context, const Session& session,
                        int64_t event_code, int64_t sequence_number,
                        const std::optional<RecordDetails>& details) {
  Instant header;
  header.event_code = event_code;
  header.sequence_number = sequence_number;
  header.event_time = context.clock->TimeNow();
  header.time_since_session_start = absl::Nanoseconds(util::SaturatingSub(
      context.steady_clock->SteadyNow(), session.steady_start()));
  header.details = details;
  return header;
}

}  // namespace

BatchResult TarnwickRecorder::CreateBatch(
    const BatchContext& context, std::unique_ptr<MetricsQueue> queue,
    Session* session, const google::protobuf::Message* global_state) {
  BatchResult result;
  if (queue->IsEmpty()) return result;

  absl::btree_set<int64_t> sequence_numbers;
  for (const Instant& item : queue->instant_items()) {
    sequence_numbers.insert(item.sequence_number);
  }
  auto add_elapsed = [&sequence_numbers](const Elapsed& item) {
    sequence_numbers.insert(item.first_sequence_number);
    sequence_numbers.insert(item.last_sequence_number);
  };
  for (const Elapsed& item : queue->elapsed_items()) add_elapsed(item);
  for (const auto& [code, item] : queue->high_frequency()) add_elapsed(item);
  for (const auto& [key, item] : queue->high_frequency_descriptor()) {
    add_elapsed(item);
  }
  int64_t n = sequence_numbers.empty() ? 0 : *sequence_numbers.rbegin();

  std::vector<HistogramItem<RecordDetails>> histograms;
  for (const auto& [key, buckets] : queue->histograms()) {
    if (buckets.empty()) continue;
    // Numbers stop at the int64 limit; records carry none of them.
    n = util::SaturatingAdd(n, 1);
    histograms.push_back(
        {BatchTimeHeader(context, *session, key.event_code, n, key.details),
         buckets});
    sequence_numbers.insert(n);
  }
  std::vector<SummarizedItem<RecordDetails>> summaries;
  for (auto& [key, aggregator] : queue->summarized()) {
    if (aggregator->num_values() <= 0) continue;
    auto statistics = aggregator->GetStatistics();
    if (!statistics.ok()) continue;
    n = util::SaturatingAdd(n, 1);
    summaries.push_back(
        {BatchTimeHeader(context, *session, key.event_code, n, key.details),
         std::move(*statistics)});
    sequence_numbers.insert(n);
  }

  // Renumbering advances the session's counter once per distinct number,
  // dropped items included. Records carry no sequence number, so the mapped
  // values are kept only for the items handed on.
  absl::flat_hash_map<int64_t, int64_t> renumbered;
  renumbered.reserve(sequence_numbers.size());
  for (int64_t number : sequence_numbers) {
    renumbered[number] = session->NextSequenceNumber();
  }

  TarnwickRecordBatch batch = context.manager->CreateBatch(session);
  if (global_state != nullptr && global_state->ByteSizeLong() != 0) {
    context.manager->SetGlobalState(*global_state, &batch);
  }

  // The queue is ours: items are renumbered in place, not copied.
  RateLimiter limiter(context.options, &result.rate_limited_counts);
  RecordManager& manager = *context.manager;
  for (Instant& item : queue->mutable_instant_items()) {
    if (!limiter.Admit(item.event_code, item.descriptor)) continue;
    item.sequence_number = renumbered[item.sequence_number];
    manager.AddInstantRecord(item, &batch);
  }
  auto renumber = [&renumbered](Elapsed& item) -> const Elapsed& {
    item.first_sequence_number = renumbered[item.first_sequence_number];
    item.last_sequence_number = renumbered[item.last_sequence_number];
    return item;
  };
  for (Elapsed& item : queue->mutable_elapsed_items()) {
    if (!limiter.Admit(item.event_code, item.descriptor)) continue;
    manager.AddElapsedRecord(renumber(item), &batch);
  }
  for (auto& [code, item] : queue->mutable_high_frequency()) {
    if (!limiter.Admit(item.event_code, item.descriptor)) continue;
    manager.AddHighFrequencyRecord(renumber(item), &batch);
  }
  for (auto& [key, item] : queue->mutable_high_frequency_descriptor()) {
    if (!limiter.Admit(item.event_code, item.descriptor)) continue;
    manager.AddHighFrequencyRecord(renumber(item), &batch);
  }
  for (auto& item : histograms) {
    if (!limiter.Admit(item.header.event_code, item.header.descriptor)) continue;
    item.header.sequence_number = renumbered[item.header.sequence_number];
    manager.AddHistogramRecord(item, &batch);
  }
  for (auto& item : summaries) {
    if (!limiter.Admit(item.header.event_code, item.header.descriptor)) continue;
    item.header.sequence_number = renumbered[item.header.sequence_number];
    manager.AddSummarizedRecord(item, &batch);
  }

  queue.reset();
  result.batch = std::move(batch);
  return result;
}

}  // namespace logging
}  // namespace tarnwick
