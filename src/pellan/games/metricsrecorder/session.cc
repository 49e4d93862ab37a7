// pellan/games/metricsrecorder/session.cc

#include "pellan/games/metricsrecorder/session.h"

#include <utility>

namespace pellan {
namespace games {
namespace metricsrecorder {

// Takes over the session's id and invariants by move, and hands out record numbers from a counter
// under a mutex, singly or in blocks.
Session::Session(std::string id, absl::Time start_time, int64_t steady_start,
                 std::unique_ptr<google::protobuf::Message> invariants)
    : id_(std::move(id)),
      start_time_(start_time),
      steady_start_(steady_start),
      invariants_(std::move(invariants)) {}

std::unique_ptr<google::protobuf::Message> Session::ReleaseInvariants() {
  return std::move(invariants_);
}

int64_t Session::NextSequenceNumber() { return NextSequenceNumbers(1); }

int64_t Session::NextSequenceNumbers(int64_t count) {
  absl::MutexLock lock(&mu_);
  // With the counter at 5, a count of 3 returns 5 and leaves 8: the caller owns 5, 6 and 7.
  const int64_t first = next_sequence_number_;
  next_sequence_number_ += count;
  return first;
}

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
