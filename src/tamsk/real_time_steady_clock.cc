// tamsk/real_time_steady_clock.cc

#include "tamsk/real_time_steady_clock.h"

#include <cstdlib>

#include "tamsk/internal/monotonic_counter.h"

namespace tamsk {
namespace {

// Nanoseconds from now until the steady time `t` (negative when it is past).
absl::Duration UntilSteady(SteadyClock& clock, SteadyTime t) {
  // Turns a steady deadline into a relative wait, measured once at the time of the call.
  return absl::Nanoseconds(t - clock.SteadyNow());
}

}  // namespace

RealTimeSteadyClock* RealTimeSteadyClock::Get() {
  // Holding a pointer means that no destructor runs at process exit, where the aborting destructor
  // would otherwise end the program.
  static RealTimeSteadyClock* const clock =
      new RealTimeSteadyClock(util::GetRealTimeClock());
  return clock;
}

RealTimeSteadyClock::RealTimeSteadyClock(util::Clock* wall_clock)
    : wall_clock_(wall_clock) {}

RealTimeSteadyClock::~RealTimeSteadyClock() { std::abort(); }

absl::Time RealTimeSteadyClock::TimeNow() { return wall_clock_->TimeNow(); }

void RealTimeSteadyClock::Sleep(absl::Duration d) { wall_clock_->Sleep(d); }

void RealTimeSteadyClock::SleepUntil(absl::Time wakeup_time) {
  wall_clock_->SleepUntil(wakeup_time);
}

bool RealTimeSteadyClock::AwaitWithDeadline(absl::Mutex* mu,
                                            const absl::Condition& cond,
                                            absl::Time deadline) {
  return wall_clock_->AwaitWithDeadline(mu, cond, deadline);
}

SteadyTime RealTimeSteadyClock::SteadyNow() {
  // The frequency is read once, on the first call, and the counter on each call. At 10000000 ticks
  // per second, 15 ticks become 1500 ns.
  static const int64_t frequency = internal::ReadMonotonicFrequency();
  return internal::TicksToNanoseconds(internal::ReadMonotonicCounter(),
                                      frequency);
}

void RealTimeSteadyClock::SleepUntilSteady(SteadyTime t) {
  const absl::Duration d = UntilSteady(*this, t);
  // A target that has been reached returns without sleeping.
  if (d > absl::ZeroDuration()) absl::SleepFor(d);
}

// The caller must hold `mu`, which is released while waiting and held again on return. The result
// is whether `cond` holds, not whether time ran out.
bool RealTimeSteadyClock::AwaitWithTimeout(absl::Mutex* mu,
                                           const absl::Condition& cond,
                                           absl::Duration timeout) {
  return mu->AwaitWithTimeout(cond, timeout);
}

bool RealTimeSteadyClock::AwaitWithSteadyDeadline(absl::Mutex* mu,
                                                  const absl::Condition& cond,
                                                  SteadyTime t) {
  // A past deadline gives a negative timeout, which absl treats as zero: `cond` is still
  // evaluated, and true is returned if it holds.
  return mu->AwaitWithTimeout(cond, UntilSteady(*this, t));
}

// The result has the opposite sense to the Await methods: true means that the timeout expired.
// Callers should recheck their own state after either answer.
bool RealTimeSteadyClock::WaitWithTimeout(absl::CondVar* cv, absl::Mutex* mu,
                                          absl::Duration timeout) {
  return cv->WaitWithTimeout(mu, timeout);
}

bool RealTimeSteadyClock::WaitWithDeadline(absl::CondVar* cv, absl::Mutex* mu,
                                           absl::Time deadline) {
  return cv->WaitWithDeadline(mu, deadline);
}

bool RealTimeSteadyClock::WaitWithSteadyDeadline(absl::CondVar* cv,
                                                 absl::Mutex* mu,
                                                 SteadyTime t) {
  // As in AwaitWithSteadyDeadline, the deadline becomes a timeout, because CondVar knows only
  // absl::Time deadlines.
  return cv->WaitWithTimeout(mu, UntilSteady(*this, t));
}

}  // namespace tamsk
