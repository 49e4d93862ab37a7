// pellan/games/metricsrecorder/metrics_recorder.h
//
// `MetricsRecorder<Details>` is the abstract recorder behind the exported
// functions: it stamps and queues instant events, counters, histogram and
// summarized values and durations, owns the current session with its
// invariants and the global state, and flushes batches to its transport.
// `Details` is the protobuf message type of the per-event payload. Every
// operation may be called from any thread.

#ifndef PELLAN_GAMES_METRICSRECORDER_METRICS_RECORDER_H_
#define PELLAN_GAMES_METRICSRECORDER_METRICS_RECORDER_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "google/protobuf/message.h"
#include "pellan/games/metricsrecorder/statistics.pb.h"
#include "pellan/games/metricsrecorder/transport.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

template <typename Details>
class MetricsRecorder {
 public:
  virtual ~MetricsRecorder() = default;

  // Replaces the transport. A flush still inside the old transport keeps it
  // alive until it returns.
  virtual void SetTransport(std::shared_ptr<TransportInterface> transport) = 0;

  // Starts a new session with `invariants`, or with the current invariants
  // when it is null; with `flush_first`, what is queued leaves first in a
  // batch of the old session.
  virtual void StartNewSession(
      std::unique_ptr<google::protobuf::Message> invariants,
      bool flush_first) = 0;

  // The current session's invariants; not owned by the caller.
  virtual const google::protobuf::Message* GetSessionInvariants() = 0;
  // Merges `message` into the session's invariants (protobuf merge; an
  // incoming list of static flags replaces the old one).
  virtual void MergeSessionInvariants(const google::protobuf::Message& message) = 0;
  // The global state; not owned by the caller.
  virtual const google::protobuf::Message* GetGlobalState() = 0;
  // Merges `message` into the global state (an incoming live-games state
  // replaces the old one).
  virtual void MergeGlobalState(const google::protobuf::Message& message) = 0;

  // Instant events, with an optional descriptor or metric value.
  virtual void AddInstantEvent(int64_t code) = 0;
  virtual void AddInstantEvent(int64_t code, std::optional<Details> details) = 0;
  virtual void AddInstantEventWithDescriptor(int64_t code,
                                             int64_t descriptor) = 0;
  virtual void AddInstantEventWithDescriptor(int64_t code, int64_t descriptor,
                                             std::optional<Details> details) = 0;
  virtual void AddInstantEventWithMetric(int64_t code, int64_t metric_value) = 0;
  virtual void AddInstantEventWithMetric(int64_t code, int64_t metric_value,
                                         std::optional<Details> details) = 0;

  // Counts `value` in the code's histogram buckets; a value that cannot be
  // counted is dropped.
  virtual void IncrementHistogramMetric(int64_t code, int64_t value) = 0;
  virtual void IncrementHistogramMetric(int64_t code, int64_t value,
                                        std::optional<Details> details) = 0;

  // Adds `value` to the code's summarized metric.
  virtual void IncrementSummarizedMetric(int64_t code, int64_t value) = 0;
  virtual void IncrementSummarizedMetric(int64_t code, int64_t value,
                                         std::optional<Details> details) = 0;
  // Merges statistics computed elsewhere; fails, changing nothing, when they
  // are refused.
  virtual absl::Status MergeSummarizedMetric(int64_t code,
                                             StatisticsProto statistics) = 0;
  virtual absl::Status MergeSummarizedMetric(int64_t code,
                                             StatisticsProto statistics,
                                             std::optional<Details> details) = 0;

  // Adds `step` to the code's counter.
  virtual void IncrementHighFrequencyEvent(int64_t code, int64_t step) = 0;
  // Adds `step` to the counter of (code, descriptor, details).
  virtual void IncrementHighFrequencyDescriptorEvent(
      int64_t code, int64_t descriptor, std::optional<Details> details,
      int64_t step) = 0;

  // Starts a duration and returns its id.
  virtual int64_t StartDurationEvent(int64_t code) = 0;
  // Ends a running duration; false when the id is not running.
  virtual bool EndDurationEvent(int64_t duration_event_id) = 0;
  // Forgets a running duration; false when the id is not running.
  virtual bool CancelDurationEvent(int64_t duration_event_id) = 0;

  // Records a duration measured by the caller; a negative one counts as 0.
  virtual void AddElapsedEvent(int64_t code, absl::Duration duration,
                               std::optional<absl::Duration> extra,
                               std::optional<Details> details) = 0;
  virtual void AddElapsedEvent(int64_t code, absl::Duration duration,
                               std::optional<absl::Duration> extra) = 0;
  virtual void AddElapsedEvent(int64_t code, absl::Duration duration) = 0;

  // Reports what is pending, stops the flush thread and flushes a last
  // time. Later calls only add their reports.
  virtual void Shutdown() = 0;

  // Stores the experiment token, flushing first when it changes.
  virtual void SetExperimentToken(absl::string_view token) = 0;
  // Stores the pseudonymous cookie sent with later batches.
  virtual void SetCookie(absl::string_view cookie) = 0;
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_METRICS_RECORDER_H_
