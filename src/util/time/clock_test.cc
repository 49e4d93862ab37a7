/*
 * Runs the shared real-time clock against Abseil's time functions and real delays, covering its
 * identity across threads, sleeping, waiting on a mutex condition and its fatal destructor. Time
 * is not simulated, so "at once" means under 500 ms, and checks on deadlines allow waking 5 ms
 * early.
 */
#include "util/time/clock.h"

#include <set>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace util {
namespace {

TEST(RealTimeClockTest, IsOneObjectForEveryThread) {
  constexpr int kThreads = 8;
  // Sized up front so that each thread writes its own element, with no reallocation and no lock.
  // The joins come before the reads.
  std::vector<Clock*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] { seen[i] = GetRealTimeClock(); });
  }
  for (auto& t : threads) t.join();
  for (Clock* c : seen) EXPECT_EQ(c, GetRealTimeClock());
  EXPECT_NE(GetRealTimeClock(), nullptr);
}

TEST(RealTimeClockTest, TimeNowFollowsAbseil) {
  // Two Abseil readings bracket the clock's; this assumes that the system time is not set back in
  // between.
  const absl::Time before = absl::Now();
  const absl::Time now = GetRealTimeClock()->TimeNow();
  EXPECT_GE(now, before);
  EXPECT_LE(now, absl::Now());
}

TEST(RealTimeClockTest, SleepsReturnAtOnceForPastDeadlines) {
  Clock* clock = GetRealTimeClock();
  const absl::Time start = absl::Now();
  clock->Sleep(absl::ZeroDuration());
  clock->Sleep(absl::Seconds(-5));
  clock->SleepUntil(clock->TimeNow());
  clock->SleepUntil(clock->TimeNow() - absl::Hours(1));
  EXPECT_LT(absl::Now() - start, absl::Milliseconds(500));
}

TEST(RealTimeClockTest, SleepUntilWaitsForAFutureDeadline) {
  Clock* clock = GetRealTimeClock();
  const absl::Time deadline = clock->TimeNow() + absl::Milliseconds(50);
  clock->SleepUntil(deadline);
  // Windows timers may end a sleep a little early.
  EXPECT_GE(absl::Now(), deadline - absl::Milliseconds(5));
}

TEST(RealTimeClockTest, AwaitWithDeadlineAnswersWhetherTheConditionHolds) {
  Clock* clock = GetRealTimeClock();
  absl::Mutex mu;
  bool flag = true;
  absl::MutexLock lock(&mu);

  const absl::Time start = absl::Now();
  // The condition already holds, so the call must not wait for the deadline an hour away.
  EXPECT_TRUE(clock->AwaitWithDeadline(&mu, absl::Condition(&flag),
                                       start + absl::Hours(1)));
  EXPECT_LT(absl::Now() - start, absl::Milliseconds(500));

  flag = false;
  const absl::Time deadline = clock->TimeNow() + absl::Milliseconds(200);
  // No other thread touches `flag`, so only the deadline can end this wait.
  EXPECT_FALSE(
      clock->AwaitWithDeadline(&mu, absl::Condition(&flag), deadline));
  EXPECT_GE(absl::Now(), deadline - absl::Milliseconds(5));
  mu.AssertHeld();
}

TEST(RealTimeClockTest, AwaitWithDeadlineWakesWhenAnotherThreadSetsTheFlag) {
  Clock* clock = GetRealTimeClock();
  absl::Mutex mu;
  bool stop = false;
  std::thread setter([&] {
    absl::SleepFor(absl::Milliseconds(20));
    absl::MutexLock lock(&mu);
    stop = true;
  });
  // Either thread may lock first. If the setter does, the condition already holds; otherwise the
  // wait releases `mu` and lets it in.
  absl::MutexLock lock(&mu);
  EXPECT_TRUE(clock->AwaitWithDeadline(&mu, absl::Condition(&stop),
                                       absl::InfiniteFuture()));
  // Joining with `mu` held cannot deadlock: the wait returned with `stop` set, so the setter has
  // already released the mutex.
  setter.join();
}

#ifndef _WIN32
TEST(RealTimeClockDeathTest, DestroyingTheClockIsFatal) {
  // The statement runs in a child process, so the clock of this process survives.
  EXPECT_DEATH(delete GetRealTimeClock(),
               "RealTimeClock should never be destroyed");
}
#endif

}  // namespace
}  // namespace util
