// tamsk/testing/simulated_clock.h
//
// `tamsk::testing::SimulatedClock` is a `SteadyClock` whose wall and steady
// times move only when a test advances them, so code that waits for a minute
// can be driven without sleeping. Waits poll their condition and the
// simulated time every millisecond of real time; `Sleep` advances the
// simulated time instead of sleeping.
//
// Example:
//
//   SimulatedClock clock;
//   Recorder recorder(&clock, &clock);
//   clock.BlockUntilWaiters(1);          // the flush thread is waiting
//   clock.Advance(absl::Seconds(60));    // its deadline passes

#ifndef TAMSK_TESTING_SIMULATED_CLOCK_H_
#define TAMSK_TESTING_SIMULATED_CLOCK_H_

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "tamsk/steady_clock.h"

namespace tamsk {
namespace testing {

class SimulatedClock final : public SteadyClock {
 public:
  // Starts at the given wall time and steady time.
  explicit SimulatedClock(absl::Time start = absl::FromUnixSeconds(1700000000),
                          SteadyTime steady_start = 1000000000);

  // Moves both times forward by `d` (backward when `d` is negative).
  void Advance(absl::Duration d);
  // Sets the wall time alone (a wall clock may jump either way).
  void SetTime(absl::Time t);

  // Blocks until at least `n` waits on a deadline or time-out are in
  // progress.
  void BlockUntilWaiters(int n);
  // Returns the number of waits in progress.
  int waiters();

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
  // Polls `cond` until it holds or `expired` answers true.
  template <typename Expired>
  bool AwaitUntil(absl::Mutex* mu, const absl::Condition& cond,
                  Expired expired);
  // Waits on `cv` until signalled (false) or `expired` answers true (true).
  template <typename Expired>
  bool WaitUntil(absl::CondVar* cv, absl::Mutex* mu, Expired expired);

  absl::Mutex mu_;
  absl::Time now_ ABSL_GUARDED_BY(mu_);
  SteadyTime steady_now_ ABSL_GUARDED_BY(mu_);
  int waiters_ ABSL_GUARDED_BY(mu_) = 0;
};

}  // namespace testing
}  // namespace tamsk

#endif  // TAMSK_TESTING_SIMULATED_CLOCK_H_
