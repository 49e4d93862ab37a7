// pellan/games/tarnwick/logging/tarnwick_recorder_events.cc
//
// The recorder's event operations: stamping and queueing instant events,
// counters, histogram and summarized values, and durations.

#include <algorithm>
#include <utility>

#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"
#include "tlog/check.h"
#include "tlog/log.h"
#include "util/math/saturating_arithmetic.h"

namespace tarnwick {
namespace logging {

using ::pellan::games::metricsrecorder::StatisticsProto;

// The overloads without details call their overloads with details directly,
// not through the interface: the hot paths pay for one virtual call only.

int64_t TarnwickRecorder::TakeSequenceNumber() {
  // Callers in this file may already hold queue_mutex_ or duration_mutex_, so this lock is the
  // innermost one; taking either of those while holding it could deadlock. The saturating add
  // keeps the counter at the int64 maximum instead of overflowing, and from there on the same
  // number is handed out again.
  absl::MutexLock lock(&sequence_mutex_);
  const int64_t number = next_sequence_number_;
  next_sequence_number_ = util::SaturatingAdd(number, 1);
  return number;
}

// Reads the steady clock once and returns both the raw reading and its distance from the session
// start, so the two values agree. With a session start of 1,000 and a reading of 4,500,
// since_session_start is 3,500 ns. The start is loaded without taking a mutex, so callers may hold
// queue_mutex_ or duration_mutex_.
TarnwickRecorder::SteadyStamp TarnwickRecorder::StampSteady() const {
  const int64_t session_start = session_steady_start_.load();
  const int64_t now = steady_clock_->SteadyNow();
  return {now, absl::Nanoseconds(util::SaturatingSub(now, session_start))};
}

// The instant event methods end here; an absent descriptor, metric value or details stays nullopt
// in the item.
void TarnwickRecorder::PushInstant(int64_t code,
                                   std::optional<int64_t> descriptor,
                                   std::optional<int64_t> metric_value,
                                   std::optional<RecordDetails> details) {
  // What takes no stamp (the details' box included) is made before the lock
  // is taken, to keep the critical section short.
  InstantItem item;
  item.event_code = code;
  item.descriptor = descriptor;
  item.metric_value = metric_value;
  item.details = std::move(details);
  absl::MutexLock lock(&queue_mutex_);
  // The number and both times are taken under the same lock as the push, so instant items enter
  // the queue in the order of their numbers. Stamped before the lock, one thread could take 5,
  // another 6, and 6 could be queued first.
  item.sequence_number = TakeSequenceNumber();
  item.event_time = clock_->TimeNow();
  item.time_since_session_start = StampSteady().since_session_start;
  queue_->PushInstant(std::move(item));
}

void TarnwickRecorder::AddInstantEvent(int64_t code) {
  TarnwickRecorder::AddInstantEvent(code, std::nullopt);
}

void TarnwickRecorder::AddInstantEvent(int64_t code,
                                       std::optional<RecordDetails> details) {
  PushInstant(code, std::nullopt, std::nullopt, std::move(details));
}

void TarnwickRecorder::AddInstantEventWithDescriptor(int64_t code,
                                                     int64_t descriptor) {
  TarnwickRecorder::AddInstantEventWithDescriptor(code, descriptor, std::nullopt);
}

void TarnwickRecorder::AddInstantEventWithDescriptor(
    int64_t code, int64_t descriptor, std::optional<RecordDetails> details) {
  PushInstant(code, descriptor, std::nullopt, std::move(details));
}

void TarnwickRecorder::AddInstantEventWithMetric(int64_t code,
                                                 int64_t metric_value) {
  TarnwickRecorder::AddInstantEventWithMetric(code, metric_value, std::nullopt);
}

void TarnwickRecorder::AddInstantEventWithMetric(
    int64_t code, int64_t metric_value, std::optional<RecordDetails> details) {
  PushInstant(code, std::nullopt, metric_value, std::move(details));
}

void TarnwickRecorder::IncrementHistogramMetric(int64_t code, int64_t value) {
  TarnwickRecorder::IncrementHistogramMetric(code, value, std::nullopt);
}

void TarnwickRecorder::IncrementHistogramMetric(
    int64_t code, int64_t value, std::optional<RecordDetails> details) {
  // Histogram and summarized values take neither a sequence number nor a time stamp, so the lock
  // covers nothing but the queue call.
  absl::MutexLock lock(&queue_mutex_);
  queue_->AddHistogramValue(code, value, std::move(details));
}

void TarnwickRecorder::IncrementSummarizedMetric(int64_t code, int64_t value) {
  TarnwickRecorder::IncrementSummarizedMetric(code, value, std::nullopt);
}

void TarnwickRecorder::IncrementSummarizedMetric(
    int64_t code, int64_t value, std::optional<RecordDetails> details) {
  absl::MutexLock lock(&queue_mutex_);
  queue_->IncrementSummarized(code, value, std::move(details));
}

absl::Status TarnwickRecorder::MergeSummarizedMetric(int64_t code,
                                                     StatisticsProto statistics) {
  return MergeSummarizedMetric(code, std::move(statistics), std::nullopt);
}

absl::Status TarnwickRecorder::MergeSummarizedMetric(
    int64_t code, StatisticsProto statistics,
    std::optional<RecordDetails> details) {
  absl::MutexLock lock(&queue_mutex_);
  return queue_->MergeSummarized(code, statistics, std::move(details));
}

bool TarnwickRecorder::MergeSummarizedMetricDetails(int64_t code,
                                                    RecordDetails details) {
  // The four checks run before anything is changed or locked, so details that lack a field are
  // refused with a log line and leave the queue as it was.
  if (!details.has_statistics()) {
    LOG(ERROR) << "RecordDetails for merging missing required statistics field";
    return false;
  }
  const auto& in = details.statistics();
  if (!in.has_num_values()) {
    LOG(ERROR) << "Statistics for merging missing required num_values field";
    return false;
  }
  if (!in.has_mean()) {
    LOG(ERROR) << "Statistics for merging missing required mean field";
    return false;
  }
  if (!in.has_scaled_variance()) {
    LOG(ERROR) << "Statistics for merging missing required scaled_variance field";
    return false;
  }
  if (!in.has_kll_sketch()) {
    LOG(ERROR) << "Statistics for merging missing required kll_sketch field";
    return false;
  }
  // The four fields are copied one by one, so whatever else the incoming statistics hold is not
  // passed on. The copy has to come before clear_statistics(), because in refers to a message
  // inside details.
  StatisticsProto statistics;
  statistics.set_num_values(in.num_values());
  statistics.set_mean(in.mean());
  statistics.set_scaled_variance(in.scaled_variance());
  *statistics.mutable_kll_sketch() = in.kll_sketch();
  // The statistics now travel as their own argument; clearing them leaves in details just what
  // describes the metric.
  details.clear_statistics();
  return MergeSummarizedMetric(code, std::move(statistics), std::move(details))
      .ok();
}

// Builds the item for both high-frequency counters, which call it with queue_mutex_ held. It uses
// up two sequence numbers: if the next one is 8, the item spans 8 to 9. The step becomes the
// count, and one steady reading serves as start and end, so the item has length 0.
TarnwickRecorder::ElapsedItem TarnwickRecorder::MakeIncrement(int64_t code,
                                                              int64_t step) {
  ElapsedItem item;
  item.event_code = code;
  item.first_sequence_number = TakeSequenceNumber();
  item.last_sequence_number = TakeSequenceNumber();
  item.count = step;
  item.start_time = clock_->TimeNow();
  const SteadyStamp stamp = StampSteady();
  item.time_since_session_start = stamp.since_session_start;
  item.steady_start = stamp.now;
  item.steady_end = stamp.now;
  return item;
}

void TarnwickRecorder::IncrementHighFrequencyEvent(int64_t code, int64_t step) {
  absl::MutexLock lock(&queue_mutex_);
  queue_->IncrementHighFrequency(MakeIncrement(code, step));
}

void TarnwickRecorder::IncrementHighFrequencyDescriptorEvent(
    int64_t code, int64_t descriptor, std::optional<RecordDetails> details,
    int64_t step) {
  // The lock is taken before MakeIncrement so that stamping and queueing form one step, as for
  // instant events.
  absl::MutexLock lock(&queue_mutex_);
  ElapsedItem item = MakeIncrement(code, step);
  item.descriptor = descriptor;
  item.details = std::move(details);
  queue_->IncrementHighFrequencyDescriptor(std::move(item));
}

int64_t TarnwickRecorder::StartDurationEvent(int64_t code) {
  absl::MutexLock lock(&duration_mutex_);
  const int64_t id = next_duration_event_id_++;
  // An ID still in use would mix up two running durations, so the process stops here rather than
  // go on.
  CHECK(!in_progress_duration_events_.contains(id))
      << "Duplicate duration event ID: " << id;
  ElapsedItem item;
  item.event_code = code;
  item.first_sequence_number = TakeSequenceNumber();
  // Both 0 here and the steady_end below are placeholders until EndDurationEvent fills them in;
  // the item stays in the map and does not reach the queue before then.
  item.last_sequence_number = 0;
  item.count = 1;
  item.start_time = clock_->TimeNow();
  const SteadyStamp stamp = StampSteady();
  item.time_since_session_start = stamp.since_session_start;
  item.steady_start = stamp.now;
  item.steady_end = stamp.now;
  in_progress_duration_events_.emplace(id, std::move(item));
  return id;
}

bool TarnwickRecorder::EndDurationEvent(int64_t duration_event_id) {
  ElapsedItem item;
  {
    // Finding and erasing under one lock means that of several calls ending or cancelling the same
    // ID, one gets the item and the rest return false. The block releases this mutex before
    // queue_mutex_ is taken, so the two are not nested.
    absl::MutexLock lock(&duration_mutex_);
    auto it = in_progress_duration_events_.find(duration_event_id);
    if (it == in_progress_duration_events_.end()) return false;
    item = std::move(it->second);
    in_progress_duration_events_.erase(it);
  }
  // Taken after the lookup, so an unknown ID uses up no number.
  const int64_t sequence_number = TakeSequenceNumber();
  // A clock that ran backwards gives a length of 0.
  const int64_t steady_now =
      std::max(steady_clock_->SteadyNow(), item.steady_start);
  absl::MutexLock lock(&queue_mutex_);
  // Nanoseconds become whole microseconds, rounded down: 2,500,999 ns gives 2,500.
  const int64_t micros =
      util::SaturatingSub(steady_now, item.steady_start) / 1000;
  // When the queue takes the value as a histogram value, the call ends here, so the duration is
  // not queued a second time as an elapsed item.
  if (queue_->AddHistogramValue(item.event_code, micros, std::nullopt)) {
    return true;
  }
  item.last_sequence_number = sequence_number;
  item.steady_end = steady_now;
  queue_->PushElapsed(std::move(item));
  return true;
}

bool TarnwickRecorder::CancelDurationEvent(int64_t duration_event_id) {
  absl::MutexLock lock(&duration_mutex_);
  // Gives false for an ID that was never started or has already ended or been cancelled. The
  // sequence number taken at the start is not given back, so a cancelled event leaves a gap.
  return in_progress_duration_events_.erase(duration_event_id) > 0;
}

void TarnwickRecorder::AddElapsedEvent(int64_t code, absl::Duration duration) {
  AddElapsedEvent(code, duration, std::nullopt, std::nullopt);
}

void TarnwickRecorder::AddElapsedEvent(int64_t code, absl::Duration duration,
                                       std::optional<absl::Duration> extra) {
  AddElapsedEvent(code, duration, extra, std::nullopt);
}

void TarnwickRecorder::AddElapsedEvent(int64_t code, absl::Duration duration,
                                       std::optional<absl::Duration> extra,
                                       std::optional<RecordDetails> details) {
  absl::MutexLock lock(&queue_mutex_);
  ElapsedItem item;
  item.event_code = code;
  item.first_sequence_number = TakeSequenceNumber();
  item.last_sequence_number = TakeSequenceNumber();
  item.count = 1;
  // The duration is supplied by the caller, not measured, so both times here are those of the
  // call.
  item.start_time = clock_->TimeNow();
  item.time_since_session_start = StampSteady().since_session_start;
  // Only the distance between the two steady fields carries the duration: 5 ms is stored as 0 to
  // 5,000,000.
  item.steady_start = 0;
  // Saturated to the int64 range; a negative duration counts as 0.
  item.steady_end = std::max<int64_t>(0, absl::ToInt64Nanoseconds(duration));
  item.extra_time = extra;
  item.details = std::move(details);
  queue_->PushElapsed(std::move(item));
}

}  // namespace logging
}  // namespace tarnwick
