/*
 * Checks that simulated time stands still unless it is moved, and that a wait in another thread
 * ends by its simulated deadline or by its condition. The threaded tests hold the main thread
 * until the wait has been counted, then trigger its end. They join the waiter before reading
 * `result`, which needs no lock after that.
 */
#include "tamsk/testing/simulated_clock.h"

#include <thread>

#include "absl/synchronization/mutex.h"
#include "gtest/gtest.h"

namespace tamsk {
namespace testing {
namespace {

TEST(SimulatedClockTest, TimesMoveOnlyWhenAdvanced) {
  SimulatedClock clock(absl::FromUnixSeconds(100), 5);
  EXPECT_EQ(clock.TimeNow(), absl::FromUnixSeconds(100));
  EXPECT_EQ(clock.SteadyNow(), 5);
  clock.Advance(absl::Milliseconds(1500));
  EXPECT_EQ(clock.TimeNow(), absl::FromUnixMillis(101500));
  // 1500 ms is 1500000000 ns, added to the starting 5.
  EXPECT_EQ(clock.SteadyNow(), 1500000005);
  clock.Sleep(absl::Seconds(1));
  EXPECT_EQ(clock.SteadyNow(), 2500000005);
  clock.SetTime(absl::FromUnixSeconds(7));
  EXPECT_EQ(clock.TimeNow(), absl::FromUnixSeconds(7));
  EXPECT_EQ(clock.SteadyNow(), 2500000005);
}

TEST(SimulatedClockTest, AwaitEndsWhenTheSimulatedDeadlinePasses) {
  SimulatedClock clock;
  absl::Mutex mu;
  bool stop = false;
  bool result = true;
  std::thread waiter([&] {
    absl::MutexLock lock(&mu);
    result = clock.AwaitWithDeadline(&mu, absl::Condition(&stop),
                                     clock.TimeNow() + absl::Seconds(60));
  });
  // Without this, Advance could run before the waiter reads TimeNow; its deadline would then lie
  // 60 s beyond the advanced time and join would hang.
  clock.BlockUntilWaiters(1);
  clock.Advance(absl::Seconds(60));
  waiter.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(clock.waiters(), 0);
}

TEST(SimulatedClockTest, AwaitEndsWhenTheConditionIsSet) {
  SimulatedClock clock;
  absl::Mutex mu;
  bool stop = false;
  bool result = false;
  std::thread waiter([&] {
    absl::MutexLock lock(&mu);
    // Nothing advances the clock in this test, so only `stop` can end the wait.
    result = clock.AwaitWithTimeout(&mu, absl::Condition(&stop),
                                    absl::Hours(1));
  });
  clock.BlockUntilWaiters(1);
  {
    absl::MutexLock lock(&mu);
    stop = true;
  }
  waiter.join();
  EXPECT_TRUE(result);
}

}  // namespace
}  // namespace testing
}  // namespace tamsk
