// tamsk/internal/monotonic_counter_posix.cc
//
// The monotonic counter on POSIX systems: CLOCK_MONOTONIC in nanoseconds.

#include <time.h>

#include "tamsk/internal/monotonic_counter.h"

namespace tamsk {
namespace internal {

int64_t ReadMonotonicCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t ReadMonotonicFrequency() { return 1000000000; }

}  // namespace internal
}  // namespace tamsk
