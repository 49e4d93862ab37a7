// util/time/clock.h
//
// `util::Clock` is the wall-clock interface: the current time, sleeping, and
// waiting on an `absl::Mutex` condition until a wall-clock deadline. Code that
// reads the time or waits takes a `util::Clock*`, so tests can hand it a
// simulated clock. The process-wide real clock is `util::GetRealTimeClock()`.
//
// Example:
//
//   util::Clock* clock = util::GetRealTimeClock();
//   absl::MutexLock lock(&mu);
//   bool stopped = clock->AwaitWithDeadline(
//       &mu, absl::Condition(&stop_requested), clock->TimeNow() + absl::Seconds(60));

#ifndef UTIL_TIME_CLOCK_H_
#define UTIL_TIME_CLOCK_H_

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace util {

class Clock {
 public:
  virtual ~Clock() = default;

  // Returns the current wall-clock time.
  virtual absl::Time TimeNow() = 0;

  // Sleeps for `d`; returns at once when `d` is zero or negative.
  virtual void Sleep(absl::Duration d) = 0;

  // Sleeps until `wakeup_time`; returns at once when it is not in the future.
  virtual void SleepUntil(absl::Time wakeup_time) = 0;

  // Waits until `cond` holds or `deadline` passes, releasing `mu` while
  // blocked. `mu` must be held on entry and is held again on return. Returns
  // whether `cond` holds. `absl::InfiniteFuture()` waits without a time-out.
  virtual bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                                 absl::Time deadline) = 0;
};

// Returns the process-wide real-time clock. It is created on the first call
// (safe under concurrent first calls) and never destroyed; the caller does not
// own it.
Clock* GetRealTimeClock();

}  // namespace util

#endif  // UTIL_TIME_CLOCK_H_
