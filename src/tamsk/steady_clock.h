// tamsk/steady_clock.h
//
// `tamsk::SteadyClock` extends the wall clock `util::Clock` with a monotonic
// time and waits against monotonic deadlines and time-outs. A steady time is a
// signed 64-bit count of nanoseconds of the platform's monotonic counter: it
// never goes backwards, only differences between readings have a meaning, and
// it bears no relation to the wall clock.
//
// The process-wide implementation is `tamsk::RealTimeSteadyClock::Get()`
// (real_time_steady_clock.h).

#ifndef TAMSK_STEADY_CLOCK_H_
#define TAMSK_STEADY_CLOCK_H_

#include <cstdint>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"

namespace tamsk {

// Nanoseconds of the monotonic counter.
using SteadyTime = int64_t;

class SteadyClock : public util::Clock {
 public:
  ~SteadyClock() override = default;

  // Returns the current reading of the monotonic counter.
  virtual SteadyTime SteadyNow() = 0;

  // Sleeps until `t`; returns at once when `t` is not after `SteadyNow()`.
  virtual void SleepUntilSteady(SteadyTime t) = 0;

  // Waits on `mu` (held by the caller, held again on return) until `cond`
  // holds or `timeout` has elapsed. Returns whether `cond` holds.
  virtual bool AwaitWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                                absl::Duration timeout) = 0;

  // As `AwaitWithTimeout`, with the time-out running to the steady time `t`.
  virtual bool AwaitWithSteadyDeadline(absl::Mutex* mu,
                                       const absl::Condition& cond,
                                       SteadyTime t) = 0;

  // Waits on `cv` with `mu` held for at most `timeout`. Returns true when the
  // wait ended by time-out, false when it was signalled.
  virtual bool WaitWithTimeout(absl::CondVar* cv, absl::Mutex* mu,
                               absl::Duration timeout) = 0;

  // As `WaitWithTimeout`, with a wall-clock deadline.
  virtual bool WaitWithDeadline(absl::CondVar* cv, absl::Mutex* mu,
                                absl::Time deadline) = 0;

  // As `WaitWithTimeout`, with the time-out running to the steady time `t`.
  virtual bool WaitWithSteadyDeadline(absl::CondVar* cv, absl::Mutex* mu,
                                      SteadyTime t) = 0;
};

}  // namespace tamsk

#endif  // TAMSK_STEADY_CLOCK_H_
