// pellan/games/tarnwick/logging/testing/recording_transport.cc

#include "pellan/games/tarnwick/logging/testing/recording_transport.h"

#include <utility>

namespace tarnwick {
namespace logging {
namespace testing {

// Both send methods go through `Keep`, which waits out the configured send time and then appends
// the payload, its options and the entry point used to one vector under `mu_`. Waiting, copying
// and counting take the same mutex, so they see whole entries in arrival order. Payloads stay raw
// bytes until a caller parses an entry.
TarnwickRecordBatch RecordingTransport::Sent::Batch() const {
  TarnwickRecordBatch batch;
  batch.ParseFromString(payload);
  return batch;
}

void RecordingTransport::Send(absl::string_view payload,
                              pellan::games::metricsrecorder::SendOptions options) {
  Keep(payload, std::move(options), /*now=*/false);
}

void RecordingTransport::SendNow(
    absl::string_view payload, pellan::games::metricsrecorder::SendOptions options) {
  Keep(payload, std::move(options), /*now=*/true);
}

void RecordingTransport::Keep(absl::string_view payload,
                              pellan::games::metricsrecorder::SendOptions options,
                              bool now) {
  // Sleeping before taking `mu_` leaves readers and waiters unblocked during a slow send.
  if (clock_ != nullptr) clock_->Sleep(send_time_);
  absl::MutexLock lock(&mu_);
  sent_.push_back({std::string(payload), std::move(options), now});
}

bool RecordingTransport::WaitForBatches(size_t n, absl::Duration timeout) {
  absl::MutexLock lock(&mu_);
  auto enough = [this, n]() { return sent_.size() >= n; };
  // The mutex rechecks `enough` as other threads release it, so `Keep` needs no explicit signal.
  return mu_.AwaitWithTimeout(absl::Condition(&enough), timeout);
}

std::vector<RecordingTransport::Sent> RecordingTransport::sent() {
  absl::MutexLock lock(&mu_);
  return sent_;
}

size_t RecordingTransport::size() {
  absl::MutexLock lock(&mu_);
  return sent_.size();
}

}  // namespace testing
}  // namespace logging
}  // namespace tarnwick
