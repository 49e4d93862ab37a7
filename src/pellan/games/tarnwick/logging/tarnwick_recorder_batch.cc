// pellan/games/tarnwick/logging/tarnwick_recorder_batch.cc
//
// Batch building: stamps the folded entries, renumbers sequence numbers per
// session, applies the per-code rate limit and hands every surviving item to
// the record manager, grouped by kind.
//
// The batch is written as bytes one record at a time, never held whole as a
// message: the manager adds each record to a batch that holds only that
// record, which is then serialized and cleared for reuse. Records (field 1)
// come first in the encoding, then the session information, invariants and
// global state, as protobuf writes a whole batch.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/wire_format_lite.h"
#include "pellan/games/tarnwick/logging/batch_split.h"
#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"
#include "util/math/saturating_arithmetic.h"

namespace tarnwick {
namespace logging {
namespace {

using ::google::protobuf::io::CodedOutputStream;
using ::google::protobuf::internal::WireFormatLite;
using ::pellan::games::metricsrecorder::BoxedOptional;
using ::pellan::games::metricsrecorder::Session;
using Instant = ::pellan::games::metricsrecorder::InstantItem<RecordDetails>;
using Elapsed = ::pellan::games::metricsrecorder::ElapsedItem<RecordDetails>;
using Histogram = ::pellan::games::metricsrecorder::HistogramItem<RecordDetails>;
using Summarized =
    ::pellan::games::metricsrecorder::SummarizedItem<RecordDetails>;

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

// Maps the queue's sequence numbers to the session's: the distinct numbers
// in ascending order take consecutive session numbers from `first`.
class Renumbering {
 public:
  // `numbers` come in groups (one per kind of item) ending at `group_ends`;
  // each group is usually ascending already, so groups are sorted apart
  // only when they need it and then merged.
  Renumbering(std::vector<int64_t> numbers, const std::vector<size_t>& group_ends)
      : numbers_(std::move(numbers)) {
    size_t begin = 0;
    for (size_t end : group_ends) {
      const auto first = numbers_.begin();
      if (!std::is_sorted(first + begin, first + end)) {
        std::sort(first + begin, first + end);
      }
      std::inplace_merge(first, first + begin, first + end);
      begin = end;
    }
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end()),
                   numbers_.end());
  }

  int64_t distinct() const { return static_cast<int64_t>(numbers_.size()); }
  void set_first(int64_t first) { first_ = first; }

  // `number` must be one of the numbers given. Items mostly come in
  // ascending order, so the place after the previous answer is tried first.
  int64_t Map(int64_t number) {
    if (hint_ >= numbers_.size() || numbers_[hint_] != number) {
      hint_ = static_cast<size_t>(
          std::lower_bound(numbers_.begin(), numbers_.end(), number) -
          numbers_.begin());
    }
    return first_ + static_cast<int64_t>(hint_++);
  }

 private:
  std::vector<int64_t> numbers_;
  int64_t first_ = 0;
  size_t hint_ = 0;
};

// Makes the header of an item stamped at flush time.
Instant BatchTimeHeader(const BatchContext& context, const Session& session,
                        int64_t event_code, int64_t sequence_number,
                        const BoxedOptional<RecordDetails>& details) {
  Instant header;
  header.event_code = event_code;
  header.sequence_number = sequence_number;
  header.event_time = context.clock->TimeNow();
  header.time_since_session_start = absl::Nanoseconds(util::SaturatingSub(
      context.steady_clock->SteadyNow(), session.steady_start()));
  header.details = details;
  return header;
}

// What one batch is built from: the queue's contents and the entries
// stamped at flush time.
struct Items {
  MetricsQueue::Contents queue;
  std::vector<Histogram> histograms;
  std::vector<Summarized> summaries;
};

// Calls `visit(code, descriptor, add)` for every item in batch order, where
// `add(batch)` has the manager append the item's record to `batch`.
template <typename Visit>
void VisitInBatchOrder(Items& items, RecordManager& manager, Visit&& visit) {
  for (const Instant& item : items.queue.instant_items) {
    visit(item.event_code, item.descriptor, [&](TarnwickRecordBatch* batch) {
      manager.AddInstantRecord(item, batch);
    });
  }
  for (const Elapsed& item : items.queue.elapsed_items) {
    visit(item.event_code, item.descriptor, [&](TarnwickRecordBatch* batch) {
      manager.AddElapsedRecord(item, batch);
    });
  }
  for (const auto& [code, item] : items.queue.high_frequency) {
    visit(item.event_code, item.descriptor, [&](TarnwickRecordBatch* batch) {
      manager.AddHighFrequencyRecord(item, batch);
    });
  }
  for (const auto& [key, item] : items.queue.high_frequency_descriptor) {
    visit(item.event_code, item.descriptor, [&](TarnwickRecordBatch* batch) {
      manager.AddHighFrequencyRecord(item, batch);
    });
  }
  for (const Histogram& item : items.histograms) {
    visit(item.header.event_code, item.header.descriptor,
          [&](TarnwickRecordBatch* batch) {
            manager.AddHistogramRecord(item, batch);
          });
  }
  for (const Summarized& item : items.summaries) {
    visit(item.header.event_code, item.header.descriptor,
          [&](TarnwickRecordBatch* batch) {
            manager.AddSummarizedRecord(item, batch);
          });
  }
}

// Gives every sequence-number field of every item its session number.
void Renumber(Items& items, Renumbering& renumbering) {
  for (Instant& item : items.queue.instant_items) {
    item.sequence_number = renumbering.Map(item.sequence_number);
  }
  auto renumber = [&renumbering](Elapsed& item) {
    item.first_sequence_number = renumbering.Map(item.first_sequence_number);
    item.last_sequence_number = renumbering.Map(item.last_sequence_number);
  };
  for (Elapsed& item : items.queue.elapsed_items) renumber(item);
  for (auto& [code, item] : items.queue.high_frequency) renumber(item);
  for (auto& [key, item] : items.queue.high_frequency_descriptor) renumber(item);
  for (Histogram& item : items.histograms) {
    item.header.sequence_number = renumbering.Map(item.header.sequence_number);
  }
  for (Summarized& item : items.summaries) {
    item.header.sequence_number = renumbering.Map(item.header.sequence_number);
  }
}

constexpr uint32_t kRecordsTag = WireFormatLite::MakeTag(
    TarnwickRecordBatch::kRecordsFieldNumber,
    WireFormatLite::WIRETYPE_LENGTH_DELIMITED);

// The bytes of a batch as they are written, in parts of at most
// `max_bytes`: in each part the records first, each as protobuf writes an
// element of a repeated message field, then `rest`, the batch without its
// records. A record too large for any part is dropped alone. The buffer
// doubles for the first records; from then on room is reserved from an
// estimate (the records written so far, on average, times those still to
// come, plus an eighth, at most a part), so a large batch is allocated about
// once more instead of doubling as it grows.
class BatchWriter {
 public:
  BatchWriter(size_t records, std::string rest, uint64_t max_bytes)
      : remaining_(records), rest_(std::move(rest)), max_bytes_(max_bytes) {}

  void AddRecord(const Record& record) {
    const size_t size = record.ByteSizeLong();
    const size_t needed = CodedOutputStream::VarintSize32(kRecordsTag) +
                          CodedOutputStream::VarintSize32(
                              static_cast<uint32_t>(size)) +
                          size;
    --remaining_;
    if (needed + rest_.size() > max_bytes_) {
      LogRecordDroppedForSize(record.event_code(), needed, max_bytes_);
      return;
    }
    if (in_part_ > 0 && bytes_.size() + needed + rest_.size() > max_bytes_) FinishPart();
    const size_t at = bytes_.size();
    if (at + needed + rest_.size() > bytes_.capacity()) {
      if (written_ < kRecordsBeforeEstimate) {
        Reserve(std::max(2 * bytes_.capacity(), at + needed + rest_.size()));
      } else {
        const size_t average = (written_bytes_ + needed) / (written_ + 1);
        Reserve(std::min<uint64_t>(at + needed + average * remaining_ / 8 * 9 + rest_.size(),
                                   max_bytes_));
      }
    }
    bytes_.resize(at + needed);
    uint8_t* out = reinterpret_cast<uint8_t*>(&bytes_[at]);
    out = CodedOutputStream::WriteVarint32ToArray(kRecordsTag, out);
    out = CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(size),
                                                  out);
    record.SerializeWithCachedSizesToArray(out);
    ++written_;
    ++in_part_;
    written_bytes_ += needed;
  }

  // The parts: one of `rest` alone when no record was given; none when
  // every record given was dropped.
  std::vector<std::string> Finish() && {
    if (in_part_ > 0 || given_ == 0) FinishPart();
    return std::move(parts_);
  }

 private:
  static constexpr size_t kRecordsBeforeEstimate = 256;

  void FinishPart() {
    if (bytes_.size() + rest_.size() > bytes_.capacity()) Reserve(bytes_.size() + rest_.size());
    bytes_.append(rest_);
    parts_.push_back(std::move(bytes_));
    bytes_ = std::string();
    in_part_ = 0;
  }

  // Grows to exactly `capacity`: a fresh string, since growing one in place
  // may double it.
  void Reserve(size_t capacity) {
    std::string bigger;
    bigger.reserve(capacity);
    bigger.append(bytes_);
    bytes_.swap(bigger);
  }

  std::vector<std::string> parts_;
  std::string bytes_;
  size_t written_ = 0;
  size_t written_bytes_ = 0;
  size_t in_part_ = 0;
  size_t remaining_;
  // Records the writer was told of.
  const size_t given_ = remaining_;
  const std::string rest_;
  const uint64_t max_bytes_;
};

}  // namespace

BatchResult TarnwickRecorder::CreateBatch(
    const BatchContext& context, std::unique_ptr<MetricsQueue> queue,
    Session* session, const google::protobuf::Message* global_state) {
  BatchResult result;
  if (queue->IsEmpty()) return result;
  Items items{queue->TakeContents(), {}, {}};
  queue.reset();

  std::vector<int64_t> numbers;
  numbers.reserve(items.queue.instant_items.size() +
                  2 * (items.queue.elapsed_items.size() +
                       items.queue.high_frequency.size() +
                       items.queue.high_frequency_descriptor.size()) +
                  items.queue.histograms.size() + items.queue.summarized.size());
  std::vector<size_t> group_ends;
  for (const Instant& item : items.queue.instant_items) {
    numbers.push_back(item.sequence_number);
  }
  group_ends.push_back(numbers.size());
  auto add_elapsed = [&numbers](const Elapsed& item) {
    numbers.push_back(item.first_sequence_number);
    numbers.push_back(item.last_sequence_number);
  };
  for (const Elapsed& item : items.queue.elapsed_items) add_elapsed(item);
  group_ends.push_back(numbers.size());
  for (const auto& [code, item] : items.queue.high_frequency) add_elapsed(item);
  for (const auto& [key, item] : items.queue.high_frequency_descriptor) {
    add_elapsed(item);
  }
  int64_t n = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());

  for (const auto& [key, buckets] : items.queue.histograms) {
    if (buckets.empty()) continue;
    // Numbers stop at the int64 limit; records carry none of them.
    n = util::SaturatingAdd(n, 1);
    items.histograms.push_back(
        {BatchTimeHeader(context, *session, key.event_code, n, key.details),
         buckets});
    numbers.push_back(n);
  }
  for (auto& [key, aggregator] : items.queue.summarized) {
    if (aggregator->num_values() <= 0) continue;
    auto statistics = aggregator->GetStatistics();
    if (!statistics.ok()) continue;
    n = util::SaturatingAdd(n, 1);
    items.summaries.push_back(
        {BatchTimeHeader(context, *session, key.event_code, n, key.details),
         std::move(*statistics)});
    numbers.push_back(n);
  }
  group_ends.push_back(numbers.size());

  // Renumbering advances the session's counter once per distinct number,
  // dropped items included.
  {
    Renumbering renumbering(std::move(numbers), group_ends);
    renumbering.set_first(session->NextSequenceNumbers(renumbering.distinct()));
    Renumber(items, renumbering);
  }

  // What the rate limit keeps, decided ahead, so the writer knows how many
  // records are to come; the limiter's counts are gone before the bytes
  // are allocated.
  RecordManager& manager = *context.manager;
  std::vector<bool> admitted;
  size_t records = 0;
  {
    RateLimiter limiter(context.options, &result.rate_limited_counts);
    VisitInBatchOrder(
        items, manager,
        [&](int64_t code, const std::optional<int64_t>& descriptor, auto&&) {
          admitted.push_back(limiter.Admit(code, descriptor));
          if (admitted.back()) ++records;
        });
  }

  // The manager writes each record into the batch it made, which holds one
  // record at a time; written out, the record is cleared and its parts are
  // reused for the next.
  TarnwickRecordBatch batch = manager.CreateBatch(session);
  if (global_state != nullptr && global_state->ByteSizeLong() != 0) {
    manager.SetGlobalState(*global_state, &batch);
  }
  BatchWriter writer(records, batch.SerializePartialAsString(), context.max_batch_bytes);
  size_t index = 0;
  VisitInBatchOrder(items, manager, [&](int64_t, const std::optional<int64_t>&,
                                        auto&& add) {
    if (!admitted[index++]) return;
    add(&batch);
    writer.AddRecord(batch.records(0));
    batch.mutable_records()->Clear();
  });
  result.serialized_parts = std::move(writer).Finish();
  return result;
}

}  // namespace logging
}  // namespace tarnwick
