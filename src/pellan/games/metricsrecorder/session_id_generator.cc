// pellan/games/metricsrecorder/session_id_generator.cc

#include "pellan/games/metricsrecorder/session_id_generator.h"

#include "absl/base/thread_annotations.h"
#include "absl/random/random.h"
#include "absl/random/uniform_int_distribution.h"
#include "absl/synchronization/mutex.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

// Builds each id letter by letter from one generator shared by the whole process, holding its lock
// for the full id.
constexpr int kSessionIdLength = 36;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";

// The process-wide generator and the lock that serialises its draws.
struct SharedBitGen {
  absl::Mutex mu;
  absl::BitGen gen ABSL_GUARDED_BY(mu);
};

SharedBitGen& GetSharedBitGen() {
  // Created on first use and never deleted, so threads still running at process exit cannot meet a
  // destroyed generator.
  static SharedBitGen* const shared = new SharedBitGen();
  return *shared;
}

}  // namespace

std::string BaseSessionIdGenerator::Generate() {
  SharedBitGen& shared = GetSharedBitGen();
  std::string id(kSessionIdLength, 'a');
  absl::MutexLock lock(&shared.mu);
  for (char& c : id) {
    // The upper bound is exclusive: indexes run from 0 to 25, which leaves out the terminating NUL
    // at 26.
    c = kLetters[absl::Uniform(shared.gen, 0, 26)];
  }
  return id;
}

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
