// pellan/games/tarnwick/logging/tarnwick_recorder.h
//
// `TarnwickRecorder` is the one recorder behind the exported functions. It
// stamps and queues what callers record, owns the current session with its
// invariants, the global state and the metadata sent with every batch
// (experiment token, cookie, test codes), and runs a flush thread that every
// 60 seconds (after the end of the previous timed flush, on the wall clock)
// turns the queue into one `TarnwickRecordBatch` for its transport. Flushes
// also run at a new session, before the experiment token changes or is
// cleared, and at shutdown (immediate).
//
//   std::unique_ptr<TarnwickRecorder> recorder = CreateDefaultRecorder();
//   recorder->AddInstantEventWithMetric(10002, 42);
//   recorder->Shutdown();
//
// Every operation may be called from any thread. Locks, outermost first:
// thread_mutex_, duration_mutex_, queue_mutex_, sequence_mutex_; state_mutex_
// guards the session, global state, metadata, transport and last batch
// and is never held while one of the first three is taken.
//
// Merges change the invariants and the global state in place, and a new
// session frees the invariants it replaces, so memory stays flat however
// often callers merge. `GetSessionInvariants` and `GetGlobalState` hand out
// those live messages: read them only while no other thread changes them.
// `SerializeSessionInvariants` and `SerializeGlobalState` read them under the
// recorder's lock and are safe at any time.

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_TARNWICK_RECORDER_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_TARNWICK_RECORDER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/call_once.h"
#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "pellan/games/metricsrecorder/metrics_queue.h"
#include "pellan/games/metricsrecorder/metrics_recorder.h"
#include "pellan/games/metricsrecorder/record_manager.h"
#include "pellan/games/metricsrecorder/session.h"
#include "pellan/games/metricsrecorder/session_id_generator.h"
#include "pellan/games/metricsrecorder/transport.h"
#include "pellan/games/tarnwick/logging/batch_split.h"
#include "pellan/games/tarnwick/logging/schema_types.h"
#include "tamsk/steady_clock.h"
#include "util/time/clock.h"

namespace tarnwick {
namespace logging {

// Recorder settings. Every recorder uses the defaults; an absent report code
// switches that report off.
struct RecorderOptions {
  // At most this many records of one event code per batch (0: no limit).
  int64_t rate_limit = 30;
  // Code of the report of records dropped by the rate limit.
  std::optional<int64_t> rate_limit_exceeded_event_code = 3;
  // Code of shutdown's report of durations still running.
  std::optional<int64_t> unfinished_duration_event_code = 4;
  // Code of shutdown's report of pending queue entries.
  std::optional<int64_t> events_remaining_on_shutdown_event_code = 5;
};

using RecordManager =
    pellan::games::metricsrecorder::RecordManager<TarnwickRecordBatch,
                                                  RecordDetails>;
using MetricsQueue = pellan::games::metricsrecorder::MetricsQueue<RecordDetails>;

// What batch building works with; made once per recorder.
struct BatchContext {
  std::unique_ptr<RecordManager> manager;
  RecorderOptions options;
  util::Clock* clock;               // Not owned.
  tamsk::SteadyClock* steady_clock;  // Not owned.
  // Largest serialized batch part (see batch_split.h).
  uint64_t max_batch_bytes = kMaxBatchBytes;
};

// Event code to the number of its records that the rate limit dropped.
using RateLimitedCounts = absl::flat_hash_map<int64_t, int64_t>;

// The batch built from one queue, serialized in parts of at most the
// context's `max_batch_bytes` (none exactly when the queue was empty or every
// record was too large for any part), and what the rate limit dropped from
// it. Each part carries the session, invariants and global state and a run
// of the records, in their order; a batch that fits is one part.
struct BatchResult {
  std::vector<std::string> serialized_parts;
  RateLimitedCounts rate_limited_counts;
};

class TarnwickRecorder
    : public pellan::games::metricsrecorder::MetricsRecorder<RecordDetails> {
 public:
  using Session = pellan::games::metricsrecorder::Session;
  using TransportInterface = pellan::games::metricsrecorder::TransportInterface;

  // Takes the record manager, the first queue and the transport; the clocks
  // are not owned and must outlive the recorder. Records code 1 and starts
  // the flush thread.
  TarnwickRecorder(std::unique_ptr<RecordManager> record_manager,
                   std::unique_ptr<MetricsQueue> queue,
                   std::shared_ptr<TransportInterface> transport,
                   util::Clock* clock, tamsk::SteadyClock* steady_clock);
  TarnwickRecorder(const TarnwickRecorder&) = delete;
  TarnwickRecorder& operator=(const TarnwickRecorder&) = delete;
  // Shuts down, then destroys the members.
  ~TarnwickRecorder() override;

  // Turns `queue` (destroyed before the call returns) into a batch of
  // `session`, applying the per-code rate limit, and serializes it.
  // `global_state` may be null. The batch is written record by record and
  // never held whole, so building it takes little more memory than its
  // bytes.
  static BatchResult CreateBatch(const BatchContext& context,
                                 std::unique_ptr<MetricsQueue> queue,
                                 Session* session,
                                 const google::protobuf::Message* global_state);

  // Builds and sends one batch unless nothing is pending; `immediate` sends
  // through `SendNow`.
  void Flush(bool immediate);
  bool IsQueueEmpty();
  // Body of the flush thread.
  void RecorderThreadMain();

  // Flushes and clears the token when one is stored.
  void ClearExperimentToken();
  // Adds a test code sent with every later batch.
  void AddTestCode(int64_t code);
  // Hands the token to the transport when it is the log-collection
  // transport; otherwise drops it.
  void SetOAuthToken(absl::string_view token);
  // The text form of the last batch built; empty until then. Made on each
  // call from the bytes of that batch.
  std::string GetLastBatchDebugString();
  // The current invariants and global state in protobuf binary encoding,
  // read whole while no merge or new session can change them.
  std::string SerializeSessionInvariants();
  std::string SerializeGlobalState();
  // Merges the `statistics` carried by `details`; the rest of the details is
  // the key. Logs and returns false when a required field is missing or the
  // merge is refused.
  bool MergeSummarizedMetricDetails(int64_t code, RecordDetails details);

  // MetricsRecorder.
  void SetTransport(std::shared_ptr<TransportInterface> transport) override;
  void StartNewSession(std::unique_ptr<google::protobuf::Message> invariants,
                       bool flush_first) override;
  const google::protobuf::Message* GetSessionInvariants() override;
  void MergeSessionInvariants(const google::protobuf::Message& message) override;
  const google::protobuf::Message* GetGlobalState() override;
  void MergeGlobalState(const google::protobuf::Message& message) override;
  void AddInstantEvent(int64_t code) override;
  void AddInstantEvent(int64_t code, std::optional<RecordDetails> details) override;
  void AddInstantEventWithDescriptor(int64_t code, int64_t descriptor) override;
  void AddInstantEventWithDescriptor(int64_t code, int64_t descriptor,
                                     std::optional<RecordDetails> details) override;
  void AddInstantEventWithMetric(int64_t code, int64_t metric_value) override;
  void AddInstantEventWithMetric(int64_t code, int64_t metric_value,
                                 std::optional<RecordDetails> details) override;
  void IncrementHistogramMetric(int64_t code, int64_t value) override;
  void IncrementHistogramMetric(int64_t code, int64_t value,
                                std::optional<RecordDetails> details) override;
  void IncrementSummarizedMetric(int64_t code, int64_t value) override;
  void IncrementSummarizedMetric(int64_t code, int64_t value,
                                 std::optional<RecordDetails> details) override;
  absl::Status MergeSummarizedMetric(
      int64_t code,
      pellan::games::metricsrecorder::StatisticsProto statistics) override;
  absl::Status MergeSummarizedMetric(
      int64_t code, pellan::games::metricsrecorder::StatisticsProto statistics,
      std::optional<RecordDetails> details) override;
  void IncrementHighFrequencyEvent(int64_t code, int64_t step) override;
  void IncrementHighFrequencyDescriptorEvent(int64_t code, int64_t descriptor,
                                             std::optional<RecordDetails> details,
                                             int64_t step) override;
  int64_t StartDurationEvent(int64_t code) override;
  bool EndDurationEvent(int64_t duration_event_id) override;
  bool CancelDurationEvent(int64_t duration_event_id) override;
  void AddElapsedEvent(int64_t code, absl::Duration duration,
                       std::optional<absl::Duration> extra,
                       std::optional<RecordDetails> details) override;
  void AddElapsedEvent(int64_t code, absl::Duration duration,
                       std::optional<absl::Duration> extra) override;
  void AddElapsedEvent(int64_t code, absl::Duration duration) override;
  void Shutdown() override;
  void SetExperimentToken(absl::string_view token) override;
  void SetCookie(absl::string_view cookie) override;

 private:
  using ElapsedItem = pellan::games::metricsrecorder::ElapsedItem<RecordDetails>;
  using InstantItem = pellan::games::metricsrecorder::InstantItem<RecordDetails>;

  // Queues an instant item with the given descriptor or metric value.
  void PushInstant(int64_t code, std::optional<int64_t> descriptor,
                   std::optional<int64_t> metric_value,
                   std::optional<RecordDetails> details);
  // Makes a counter increment (two sequence numbers) for the queue.
  ElapsedItem MakeIncrement(int64_t code, int64_t step)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(queue_mutex_);
  int64_t TakeSequenceNumber();
  // A steady reading and its distance from the current session's start.
  struct SteadyStamp {
    int64_t now;
    absl::Duration since_session_start;
  };
  // Loads the session start before it reads the clock, so a session that
  // begins meanwhile can never lie after the reading.
  SteadyStamp StampSteady() const;
  void ShutdownOnce();
  // Puts an empty queue of the same configuration in place of `queue_` and
  // returns the old one.
  std::unique_ptr<MetricsQueue> TakeQueue();
  // Adds the records of what is pending (the rate-limit reports of a batch
  // just built) to the last of `parts`, split again where they overflow it.
  void AppendPendingRecords(std::vector<std::string>* parts);

  // The serialized parts of the last batch built; null until then.
  std::shared_ptr<const std::vector<std::string>> last_batch_ ABSL_GUARDED_BY(state_mutex_);
  absl::once_flag shutdown_once_;
  std::thread flush_thread_;
  absl::Mutex thread_mutex_;
  bool stop_requested_ ABSL_GUARDED_BY(thread_mutex_) = false;
  BatchContext batch_context_;
  absl::Mutex queue_mutex_;
  std::unique_ptr<MetricsQueue> queue_ ABSL_GUARDED_BY(queue_mutex_);
  absl::Mutex state_mutex_;
  std::shared_ptr<TransportInterface> transport_ ABSL_GUARDED_BY(state_mutex_);
  util::Clock* const clock_;
  tamsk::SteadyClock* const steady_clock_;
  const RecorderOptions options_;
  std::unique_ptr<pellan::games::metricsrecorder::SessionIdGenerator>
      session_id_generator_;
  std::unique_ptr<Session> session_ ABSL_GUARDED_BY(state_mutex_);
  // The current session's steady start, readable without a lock by the
  // operations that stamp items.
  std::atomic<int64_t> session_steady_start_;
  std::unique_ptr<GlobalState> global_state_ ABSL_GUARDED_BY(state_mutex_);
  std::optional<std::string> experiment_token_ ABSL_GUARDED_BY(state_mutex_);
  std::optional<std::string> cookie_ ABSL_GUARDED_BY(state_mutex_);
  absl::flat_hash_set<int64_t> test_codes_ ABSL_GUARDED_BY(state_mutex_);
  absl::Mutex sequence_mutex_;
  int64_t next_sequence_number_ ABSL_GUARDED_BY(sequence_mutex_) = 1;
  absl::Mutex duration_mutex_;
  int64_t next_duration_event_id_ ABSL_GUARDED_BY(duration_mutex_) = 0;
  absl::flat_hash_map<int64_t, ElapsedItem> in_progress_duration_events_
      ABSL_GUARDED_BY(duration_mutex_);
};

// A recorder over the process-wide clocks, with the debug transport, a queue
// with the histogram bucket table and a `TarnwickRecordManager`.
std::unique_ptr<TarnwickRecorder> CreateDefaultRecorder();

}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_TARNWICK_RECORDER_H_
