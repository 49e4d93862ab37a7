// tamsk/testing/simulated_clock.cc

#include "tamsk/testing/simulated_clock.h"

namespace tamsk {
namespace testing {
namespace {

// Real time between two looks at a waited-for condition.
constexpr absl::Duration kPollInterval = absl::Milliseconds(1);

}  // namespace

SimulatedClock::SimulatedClock(absl::Time start, SteadyTime steady_start)
    : now_(start), steady_now_(steady_start) {}

// Moves both times under one lock. Waiting threads are not woken; each notices the new time when
// its current poll interval ends.
void SimulatedClock::Advance(absl::Duration d) {
  absl::MutexLock lock(&mu_);
  now_ += d;
  steady_now_ += absl::ToInt64Nanoseconds(d);
}

void SimulatedClock::SetTime(absl::Time t) {
  absl::MutexLock lock(&mu_);
  now_ = t;
}

// Await releases `mu_` while it blocks, so new waits can raise the count. The caller must not hold
// the mutex its waiter needs, or that wait cannot begin.
void SimulatedClock::BlockUntilWaiters(int n) {
  absl::MutexLock lock(&mu_);
  auto enough = [this, n]() { return waiters_ >= n; };
  mu_.Await(absl::Condition(&enough));
}

int SimulatedClock::waiters() {
  absl::MutexLock lock(&mu_);
  return waiters_;
}

absl::Time SimulatedClock::TimeNow() {
  absl::MutexLock lock(&mu_);
  return now_;
}

// Zero and negative durations leave the time alone, so sleeping until a past moment does not turn
// the clock back.
void SimulatedClock::Sleep(absl::Duration d) {
  if (d > absl::ZeroDuration()) Advance(d);
}

void SimulatedClock::SleepUntil(absl::Time wakeup_time) {
  Sleep(wakeup_time - TimeNow());
}

SteadyTime SimulatedClock::SteadyNow() {
  absl::MutexLock lock(&mu_);
  return steady_now_;
}

void SimulatedClock::SleepUntilSteady(SteadyTime t) {
  Sleep(absl::Nanoseconds(t - SteadyNow()));
}

// Counts itself as a waiter, then alternates between looking at `cond` and at the simulated time.
// `mu_` is held only for the counter updates, because `expired` locks it through TimeNow or
// SteadyNow and absl::Mutex is not reentrant.
template <typename Expired>
bool SimulatedClock::AwaitUntil(absl::Mutex* mu, const absl::Condition& cond,
                                Expired expired) {
  {
    absl::MutexLock lock(&mu_);
    ++waiters_;
  }
  bool holds;
  // The condition is tested first, so one that already holds gives true even when the deadline has
  // passed.
  while (!(holds = cond.Eval()) && !expired()) {
    mu->AwaitWithTimeout(cond, kPollInterval);
  }
  absl::MutexLock lock(&mu_);
  --waiters_;
  return holds;
}

template <typename Expired>
bool SimulatedClock::WaitUntil(absl::CondVar* cv, absl::Mutex* mu,
                               Expired expired) {
  {
    absl::MutexLock lock(&mu_);
    ++waiters_;
  }
  bool timed_out = true;
  while (!expired()) {
    // True means only that this slice of real time ran out, so the simulated deadline is checked
    // again; false is taken as a signal.
    if (!cv->WaitWithTimeout(mu, kPollInterval)) {
      timed_out = false;
      break;
    }
  }
  absl::MutexLock lock(&mu_);
  --waiters_;
  return timed_out;
}

bool SimulatedClock::AwaitWithDeadline(absl::Mutex* mu,
                                       const absl::Condition& cond,
                                       absl::Time deadline) {
  // The deadline is on the wall clock, so SetTime can end this wait or put it off.
  return AwaitUntil(mu, cond, [&] { return TimeNow() >= deadline; });
}

bool SimulatedClock::AwaitWithTimeout(absl::Mutex* mu,
                                      const absl::Condition& cond,
                                      absl::Duration timeout) {
  // The time-out is turned into a fixed steady deadline once, at the start: at steady time
  // 1000000000, two seconds give 3000000000. Later SetTime calls do not affect it.
  return AwaitWithSteadyDeadline(
      mu, cond, SteadyNow() + absl::ToInt64Nanoseconds(timeout));
}

bool SimulatedClock::AwaitWithSteadyDeadline(absl::Mutex* mu,
                                             const absl::Condition& cond,
                                             SteadyTime t) {
  return AwaitUntil(mu, cond, [&] { return SteadyNow() >= t; });
}

bool SimulatedClock::WaitWithTimeout(absl::CondVar* cv, absl::Mutex* mu,
                                     absl::Duration timeout) {
  return WaitWithSteadyDeadline(
      cv, mu, SteadyNow() + absl::ToInt64Nanoseconds(timeout));
}

bool SimulatedClock::WaitWithDeadline(absl::CondVar* cv, absl::Mutex* mu,
                                      absl::Time deadline) {
  return WaitUntil(cv, mu, [&] { return TimeNow() >= deadline; });
}

bool SimulatedClock::WaitWithSteadyDeadline(absl::CondVar* cv,
                                            absl::Mutex* mu, SteadyTime t) {
  return WaitUntil(cv, mu, [&] { return SteadyNow() >= t; });
}

}  // namespace testing
}  // namespace tamsk
