// pellan/games/tarnwick/logging/testing/recording_transport.h
//
// `RecordingTransport` keeps every batch handed to it, with its metadata and
// whether it came through `SendNow`, so tests can wait for batches and read
// them back as `TarnwickRecordBatch` messages.

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_TESTING_RECORDING_TRANSPORT_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_TESTING_RECORDING_TRANSPORT_H_

#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "pellan/games/metricsrecorder/transport.h"
#include "pellan/games/tarnwick/logging/schema_types.h"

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

  absl::Mutex mu_;
  std::vector<Sent> sent_ ABSL_GUARDED_BY(mu_);
};

}  // namespace testing
}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_TESTING_RECORDING_TRANSPORT_H_
