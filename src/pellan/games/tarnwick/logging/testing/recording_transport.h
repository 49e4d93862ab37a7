// pellan/games/tarnwick/logging/testing/recording_transport.h
//
// `RecordingTransport` keeps every batch handed to it, with its metadata and
// whether it came through `SendNow`, so tests can wait for batches and read
// them back as `TarnwickRecordBatch` messages. It can also take time to
// send, on a clock that a simulated one lets it move.

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_TESTING_RECORDING_TRANSPORT_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_TESTING_RECORDING_TRANSPORT_H_

#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "pellan/games/metricsrecorder/transport.h"
#include "pellan/games/tarnwick/logging/schema_types.h"
#include "util/time/clock.h"

namespace tarnwick {
namespace logging {
namespace testing {

class RecordingTransport : public pellan::games::metricsrecorder::TransportInterface {
 public:
  struct Sent {
    std::string payload;
    pellan::games::metricsrecorder::SendOptions options;
    bool now = false;

    // The payload parsed as a batch.
    TarnwickRecordBatch Batch() const;
  };

  // Sends take no time.
  RecordingTransport() = default;
  // Each send sleeps `send_time` on `clock` (not owned) before it keeps the
  // batch; on a simulated clock that moves the time on.
  RecordingTransport(util::Clock* clock, absl::Duration send_time)
      : clock_(clock), send_time_(send_time) {}

  void Send(absl::string_view payload,
            pellan::games::metricsrecorder::SendOptions options) override;
  void SendNow(absl::string_view payload,
               pellan::games::metricsrecorder::SendOptions options) override;

  // Blocks until at least `n` batches arrived or `timeout` passed; returns
  // whether they arrived.
  bool WaitForBatches(size_t n, absl::Duration timeout = absl::Seconds(30));
  // Copies of every batch so far, oldest first.
  std::vector<Sent> sent();
  size_t size();

 private:
  void Keep(absl::string_view payload,
            pellan::games::metricsrecorder::SendOptions options, bool now);

  util::Clock* const clock_ = nullptr;
  const absl::Duration send_time_;
  absl::Mutex mu_;
  std::vector<Sent> sent_ ABSL_GUARDED_BY(mu_);
};

}  // namespace testing
}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_TESTING_RECORDING_TRANSPORT_H_
