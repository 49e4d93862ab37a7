// util/time/clock.cc
//
// The process-wide real-time wall clock over Abseil's time functions. It is
// stateless, so every thread may use it at once. It is created on first use
// and lives until the process ends; no exit handler destroys it.

#include "util/time/clock.h"

#include "tlog/log.h"

namespace util {
namespace {

class RealTimeClock final : public Clock {
 public:
  RealTimeClock() = default;
  RealTimeClock(const RealTimeClock&) = delete;
  RealTimeClock& operator=(const RealTimeClock&) = delete;
  ~RealTimeClock() override;

  absl::Time TimeNow() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;
};

// The clock is shared by the whole process; destroying it is a bug.
RealTimeClock::~RealTimeClock() {
  LOG(FATAL) << "RealTimeClock should never be destroyed";
}

absl::Time RealTimeClock::TimeNow() { return absl::Now(); }

void RealTimeClock::Sleep(absl::Duration d) { absl::SleepFor(d); }

void RealTimeClock::SleepUntil(absl::Time wakeup_time) {
  const absl::Duration d = wakeup_time - TimeNow();
  if (d > absl::ZeroDuration()) Sleep(d);
}

bool RealTimeClock::AwaitWithDeadline(absl::Mutex* mu,
                                      const absl::Condition& cond,
                                      absl::Time deadline) {
  return mu->AwaitWithDeadline(cond, deadline);
}

}  // namespace

Clock* GetRealTimeClock() {
  static Clock* const clock = new RealTimeClock();
  return clock;
}

}  // namespace util
