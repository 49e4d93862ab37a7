// tamsk/real_time_steady_clock.h
//
// The process-wide steady clock: its wall-clock operations forward to
// `util::GetRealTimeClock()`, and `SteadyNow` reads the platform's monotonic
// high-resolution counter (the same value the standard library's steady clock
// reports on Windows).

#ifndef TAMSK_REAL_TIME_STEADY_CLOCK_H_
#define TAMSK_REAL_TIME_STEADY_CLOCK_H_

#include "tamsk/steady_clock.h"
#include "util/time/clock.h"

namespace tamsk {

class RealTimeSteadyClock final : public SteadyClock {
 public:
  // Returns the process-wide steady clock, created on the first call (safe
  // under concurrent first calls) over the process-wide wall clock, and never
  // destroyed. The caller does not own it.
  static RealTimeSteadyClock* Get();

  RealTimeSteadyClock(const RealTimeSteadyClock&) = delete;
  RealTimeSteadyClock& operator=(const RealTimeSteadyClock&) = delete;

  // The clock is shared by the whole process: destroying it aborts.
  ~RealTimeSteadyClock() override;

  absl::Time TimeNow() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;

  SteadyTime SteadyNow() override;
  void SleepUntilSteady(SteadyTime t) override;
  bool AwaitWithTimeout(absl::Mutex* mu, const absl::Condition& cond,
                        absl::Duration timeout) override;
  bool AwaitWithSteadyDeadline(absl::Mutex* mu, const absl::Condition& cond,
                               SteadyTime t) override;
  bool WaitWithTimeout(absl::CondVar* cv, absl::Mutex* mu,
                       absl::Duration timeout) override;
  bool WaitWithDeadline(absl::CondVar* cv, absl::Mutex* mu,
                        absl::Time deadline) override;
  bool WaitWithSteadyDeadline(absl::CondVar* cv, absl::Mutex* mu,
                              SteadyTime t) override;

 private:
  explicit RealTimeSteadyClock(util::Clock* wall_clock);

  util::Clock* const wall_clock_;  // Not owned.
};

}  // namespace tamsk

#endif  // TAMSK_REAL_TIME_STEADY_CLOCK_H_
