// pellan/games/tarnwick/logging/tarnwick_record_manager.cc

#include "pellan/games/tarnwick/logging/tarnwick_record_manager.h"

#include <algorithm>
#include <cstdint>

#include "absl/time/time.h"
#include "tlog/check.h"
#include "util/math/saturating_arithmetic.h"

namespace tarnwick {
namespace logging {
namespace {

using ::pellan::games::metricsrecorder::BucketCount;

// Works for instant and elapsed items alike. Without a value the field stays unset, which a reader
// can tell from a time of 0; parts of a microsecond are cut off.
template <typename Item>
void SetTimeSinceSessionStart(const Item& item, Record* record) {
  if (item.time_since_session_start.has_value()) {
    record->mutable_client_timing_info()->set_time_since_session_start_usec(
        absl::ToInt64Microseconds(*item.time_since_session_start));
  }
}

// Appends the record that instant, histogram and summarized items share. The batch owns the
// returned record; callers use the pointer only to add their own details before anything else is
// appended.
Record* NewInstantRecord(const TarnwickRecordManager::Instant& item,
                         TarnwickRecordBatch* batch) {
  Record* record = batch->add_records();
  record->set_event_code(item.event_code);
  if (item.descriptor.has_value()) {
    record->mutable_event_details()->set_event_descriptor(*item.descriptor);
  }
  if (item.metric_value.has_value()) {
    record->mutable_event_details()->set_metric_value(*item.metric_value);
  }
  // Merged last, so a descriptor or metric value set inside the item's details wins over the one
  // set above, while fields the details leave unset keep it.
  if (item.details.has_value()) {
    record->mutable_event_details()->MergeFrom(*item.details);
  }
  record->mutable_client_timing_info()
      ->mutable_instant_timing()
      ->set_client_time_usec(absl::ToUnixMicros(item.event_time));
  SetTimeSinceSessionStart(item, record);
  return record;
}

// The counterpart of NewInstantRecord for items with a length; high-frequency counters build on it
// too. The batch owns the returned record.
Record* NewElapsedRecord(const TarnwickRecordManager::Elapsed& item,
                         TarnwickRecordBatch* batch) {
  Record* record = batch->add_records();
  record->set_event_code(item.event_code);
  if (item.descriptor.has_value()) {
    record->mutable_event_details()->set_event_descriptor(*item.descriptor);
  }
  // A negative length can only come from a clock running backwards or a
  // caller's negative duration; it counts as 0.
  const int64_t length_nanos =
      std::max<int64_t>(0, util::SaturatingSub(item.steady_end, item.steady_start));
  auto* timing = record->mutable_client_timing_info()->mutable_elapsed_timing();
  timing->set_start_client_time_usec(absl::ToUnixMicros(item.start_time));
  // The end is the wall-clock start plus the steady length, not a second wall-clock reading, so a
  // clock adjustment during the event cannot distort it. Steady readings of 5000000000 and
  // 5002500000 ns give an end 2500 microseconds after the start.
  timing->set_end_client_time_usec(
      absl::ToUnixMicros(item.start_time + absl::Nanoseconds(length_nanos)));
  SetTimeSinceSessionStart(item, record);
  return record;
}

}  // namespace

TarnwickRecordBatch TarnwickRecordManager::CreateBatch(
    const pellan::games::metricsrecorder::Session* session) {
  CHECK(session != nullptr) << "No session provided";
  TarnwickRecordBatch batch;
  batch.mutable_session_info()->set_session_id(session->id());
  batch.mutable_session_info()->set_client_start_time_usec(
      absl::ToUnixMicros(session->start_time()));
  // Missing or empty invariants leave the field unset instead of adding an empty sub-message.
  if (session->invariants() != nullptr &&
      session->invariants()->ByteSizeLong() != 0) {
    batch.mutable_session_invariants()->CopyFrom(*session->invariants());
  }
  return batch;
}

void TarnwickRecordManager::AddInstantRecord(const Instant& item,
                                             TarnwickRecordBatch* batch) {
  NewInstantRecord(item, batch);
}

void TarnwickRecordManager::AddElapsedRecord(const Elapsed& item,
                                             TarnwickRecordBatch* batch) {
  NewElapsedRecord(item, batch);
}

// Starts from the plain instant record of the item's header, so the details that came with the
// histogram are in place before its buckets are added.
void TarnwickRecordManager::AddHistogramRecord(const Histogram& item,
                                               TarnwickRecordBatch* batch) {
  Record* record = NewInstantRecord(item.header, batch);
  RecordDetails* details = record->mutable_event_details();
  for (const BucketCount& bucket : item.buckets.buckets()) {
    // Leaves out empty buckets to keep the record small: a frame time histogram holding only the
    // value 35 writes one entry, 34 to 36 with count 1, instead of 85.
    if (bucket.count <= 0) continue;
    auto* out = details->add_histogram_buckets();
    out->set_range_start(bucket.range_start);
    out->set_range_end(bucket.range_end);
    out->set_count(bucket.count);
  }
}

void TarnwickRecordManager::AddSummarizedRecord(const Summarized& item,
                                                TarnwickRecordBatch* batch) {
  // The header's details are merged first, so the statistics set below replace these same fields
  // if the details carried them.
  Record* record = NewInstantRecord(item.header, batch);
  auto* statistics = record->mutable_event_details()->mutable_statistics();
  statistics->set_num_values(item.statistics.num_values());
  statistics->set_mean(item.statistics.mean());
  statistics->set_scaled_variance(item.statistics.scaled_variance());
  *statistics->mutable_kll_sketch() = item.statistics.kll_sketch();
}

void TarnwickRecordManager::AddHighFrequencyRecord(const Elapsed& item,
                                                   TarnwickRecordBatch* batch) {
  // The elapsed record brings no details but the descriptor, so the count is added to an otherwise
  // bare sub-message.
  Record* record = NewElapsedRecord(item, batch);
  record->mutable_event_details()->set_high_frequency_count(
      static_cast<uint64_t>(item.count));
}

void TarnwickRecordManager::SetGlobalState(
    const google::protobuf::Message& global_state, TarnwickRecordBatch* batch) {
  // Replaces whatever the batch held. The copy goes through the Message base class, so the
  // argument must be of the field's own message type.
  batch->mutable_global_state()->CopyFrom(global_state);
}

}  // namespace logging
}  // namespace tarnwick
