/*
 * Exercises the tick conversion with fixed numbers and the process-wide clock against real time.
 * The clock tests share the one object that Get returns, so none of them may destroy it in this
 * process. Timing checks use lower bounds a few milliseconds under the requested wait, and
 * generous upper bounds where a call should return at once. The wait tests hold the mutex around
 * each call, as the clock's wait methods require.
 */
#include "tamsk/real_time_steady_clock.h"

#include <array>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "gtest/gtest.h"
#include "tamsk/internal/monotonic_counter.h"
#include "util/time/clock.h"

namespace tamsk {
namespace {

// The rows cover zero, whole seconds, fractions and large counts. For 15 ticks at 10 per second,
// the whole part gives 10^9 and the remainder 5 * 10^9 / 10 = 500000000. For 7 at 3, the
// remainder's 333333333.3 is truncated.
TEST(TicksToNanosecondsTest, ConvertsWithoutOverflow) {
  struct Case {
    int64_t ticks;
    int64_t frequency;
    int64_t nanos;
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const Case cases[] = {
      {0, 10000000, 0},
      {1, 10000000, 100},
      {10000000, 10000000, 1000000000},
      {15, 10, 1500000000},
      {7, 3, 2333333333},
      // A naive ticks * 10^9 would overflow here.
      {9000000000000003, 10000000, 900000000000000300},
      {kMax, 1000000000, kMax},
      {123456789, 1000000000, 123456789},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(internal::TicksToNanoseconds(c.ticks, c.frequency), c.nanos)
        << c.ticks << " at " << c.frequency;
  }
}

TEST(RealTimeSteadyClockTest, IsOneObjectForEveryThread) {
  constexpr int kThreads = 8;
  std::vector<RealTimeSteadyClock*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread writes only its own element of a vector that is already sized, so no lock is
    // needed; the joins below make the writes visible to the checks.
    threads.emplace_back([&seen, i] { seen[i] = RealTimeSteadyClock::Get(); });
  }
  for (auto& t : threads) t.join();
  for (RealTimeSteadyClock* c : seen) EXPECT_EQ(c, RealTimeSteadyClock::Get());
}

// Brackets one reading between two from the underlying wall clock, which holds as long as the
// system time isn't set back in between.
TEST(RealTimeSteadyClockTest, WallTimeIsTheWallClocks) {
  const absl::Time before = util::GetRealTimeClock()->TimeNow();
  const absl::Time now = RealTimeSteadyClock::Get()->TimeNow();
  const absl::Time after = util::GetRealTimeClock()->TimeNow();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(RealTimeSteadyClockTest, SteadyNowNeverDecreasesOnAnyThread) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  // One flag per thread, each its own object (unlike the packed bits of a
  // std::vector<bool>), so the threads never write the same memory.
  std::array<bool, kThreads> ok;
  ok.fill(true);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&ok, i] {
      // Each thread compares only with its own previous reading, so the test makes no claim about
      // the order of readings between threads.
      SteadyTime last = RealTimeSteadyClock::Get()->SteadyNow();
      for (int j = 0; j < 20000; ++j) {
        const SteadyTime now = RealTimeSteadyClock::Get()->SteadyNow();
        if (now < last) ok[i] = false;
        last = now;
      }
    });
  }
  for (auto& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
}

TEST(RealTimeSteadyClockTest, SteadyTimeAdvancesWithRealTime) {
  RealTimeSteadyClock* clock = RealTimeSteadyClock::Get();
  const SteadyTime start = clock->SteadyNow();
  absl::SleepFor(absl::Milliseconds(30));
  // Asks for 25 ms after a 30 ms sleep, leaving 5 ms for timers that end early.
  EXPECT_GE(clock->SteadyNow() - start, 25 * 1000 * 1000);
}

TEST(RealTimeSteadyClockTest, SleepUntilSteadyReturnsAtOnceForThePast) {
  RealTimeSteadyClock* clock = RealTimeSteadyClock::Get();
  const absl::Time start = absl::Now();
  // The target lies one second back. Sleeping for the size of the difference would take a full
  // second and break the 500 ms limit below.
  clock->SleepUntilSteady(clock->SteadyNow() - 1000000000);
  EXPECT_LT(absl::Now() - start, absl::Milliseconds(500));

  const SteadyTime target = clock->SteadyNow() + 20 * 1000 * 1000;
  clock->SleepUntilSteady(target);
  // Windows timers may end a sleep a little early.
  EXPECT_GE(clock->SteadyNow(), target - 5 * 1000 * 1000);
}

TEST(RealTimeSteadyClockTest, AwaitsAnswerWhetherTheConditionHolds) {
  RealTimeSteadyClock* clock = RealTimeSteadyClock::Get();
  absl::Mutex mu;
  bool flag = true;
  absl::MutexLock lock(&mu);
  // The condition already holds, so the call must return long before the hour is up.
  EXPECT_TRUE(clock->AwaitWithTimeout(&mu, absl::Condition(&flag),
                                      absl::Hours(1)));
  // The deadline has passed by the time it is examined, yet the answer is true, because the
  // condition decides the result.
  EXPECT_TRUE(clock->AwaitWithSteadyDeadline(&mu, absl::Condition(&flag),
                                             clock->SteadyNow()));
  EXPECT_TRUE(clock->AwaitWithDeadline(&mu, absl::Condition(&flag),
                                       clock->TimeNow() + absl::Hours(1)));

  // No other thread changes the flag, so both waits below can end only by running out of time.
  flag = false;
  SteadyTime start = clock->SteadyNow();
  EXPECT_FALSE(clock->AwaitWithTimeout(&mu, absl::Condition(&flag),
                                       absl::Milliseconds(30)));
  EXPECT_GE(clock->SteadyNow() - start, 25 * 1000 * 1000);
  start = clock->SteadyNow();
  EXPECT_FALSE(clock->AwaitWithSteadyDeadline(&mu, absl::Condition(&flag),
                                              start + 30 * 1000 * 1000));
  EXPECT_GE(clock->SteadyNow() - start, 25 * 1000 * 1000);
  // The waits release the mutex while blocked; this confirms that this thread holds it again
  // afterwards.
  mu.AssertHeld();
}

TEST(RealTimeSteadyClockTest, CondVarWaitsTellTimeOutFromSignal) {
  RealTimeSteadyClock* clock = RealTimeSteadyClock::Get();
  absl::Mutex mu;
  absl::CondVar cv;
  absl::MutexLock lock(&mu);
  // Nothing signals `cv` yet, so these three waits run out and return true, the CondVar sense of
  // the result.
  EXPECT_TRUE(clock->WaitWithTimeout(&cv, &mu, absl::Milliseconds(10)));
  EXPECT_TRUE(clock->WaitWithDeadline(&cv, &mu,
                                      clock->TimeNow() + absl::Milliseconds(10)));
  EXPECT_TRUE(clock->WaitWithSteadyDeadline(&cv, &mu,
                                            clock->SteadyNow() + 10000000));

  bool signalled = false;
  // The thread can't pass its lock until the wait below releases `mu`, so the signal can't be sent
  // before this thread is waiting.
  std::thread signaller([&] {
    absl::MutexLock inner(&mu);
    signalled = true;
    cv.Signal();
  });
  bool timed_out = false;
  // The loop tests the flag and not the wakeup alone, since a condition variable may wake without
  // the state having changed.
  while (!signalled && !timed_out) {
    timed_out = clock->WaitWithTimeout(&cv, &mu, absl::Seconds(30));
  }
  EXPECT_FALSE(timed_out);
  // Had the wait timed out, the signaller might still need `mu`, and joining while holding it
  // would deadlock.
  mu.Unlock();
  signaller.join();
  // Taken again because the MutexLock at the top of the test unlocks `mu` when it goes out of
  // scope.
  mu.Lock();
}

#ifndef _WIN32
TEST(RealTimeSteadyClockDeathTest, DestroyingTheClockAborts) {
  // The deletion runs in a child process, so the shared clock of the test process stays alive for
  // the other tests.
  EXPECT_DEATH(delete RealTimeSteadyClock::Get(), "");
}
#endif

}  // namespace
}  // namespace tamsk
