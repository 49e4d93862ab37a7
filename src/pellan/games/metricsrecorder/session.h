// pellan/games/metricsrecorder/session.h
//
// A `Session` is the identity and start of one recording session: its id,
// wall and steady start times and its owned invariants message. Its sequence
// counter numbers the records of the session's batches and is used only by
// batch building.

#ifndef PELLAN_GAMES_METRICSRECORDER_SESSION_H_
#define PELLAN_GAMES_METRICSRECORDER_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "google/protobuf/message.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

class Session {
 public:
  // `invariants` must not be null.
  Session(std::string id, absl::Time start_time, int64_t steady_start,
          std::unique_ptr<google::protobuf::Message> invariants);

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& id() const { return id_; }
  absl::Time start_time() const { return start_time_; }
  // Steady-clock nanoseconds when the session began.
  int64_t steady_start() const { return steady_start_; }
  // The session's invariants; null only after `ReleaseInvariants`.
  const google::protobuf::Message* invariants() const { return invariants_.get(); }
  google::protobuf::Message* mutable_invariants() { return invariants_.get(); }

  // Moves the invariants out (for a new session that keeps them).
  std::unique_ptr<google::protobuf::Message> ReleaseInvariants();

  // Returns the session's sequence counter (from 0) and increments it.
  int64_t NextSequenceNumber();
  // Takes `count` (>= 0) consecutive values of the counter at once and
  // returns the first.
  int64_t NextSequenceNumbers(int64_t count);

 private:
  const std::string id_;
  const absl::Time start_time_;
  const int64_t steady_start_;
  std::unique_ptr<google::protobuf::Message> invariants_;
  absl::Mutex mu_;
  int64_t next_sequence_number_ ABSL_GUARDED_BY(mu_) = 0;
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_SESSION_H_
