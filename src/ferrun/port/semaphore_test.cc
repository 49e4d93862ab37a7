/*
 * Tests Semaphore alone and across threads: units are neither invented nor lost, and one Post
 * frees one waiter.
 */
#include "ferrun/port/semaphore.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace ferrun {
namespace port {
namespace {

TEST(SemaphoreTest, TryWaitTakesOnlyPostedUnits) {
  Semaphore empty;
  EXPECT_FALSE(empty.TryWait());
  EXPECT_TRUE(empty.Post());
  EXPECT_TRUE(empty.TryWait());
  EXPECT_FALSE(empty.TryWait());

  Semaphore two(2);
  EXPECT_TRUE(two.Wait());
  EXPECT_TRUE(two.TryWait());
  EXPECT_FALSE(two.TryWait());
}

// Three threads block, one Post must free one of them, and two more free the rest. The sleeps give
// threads time to block or wake, so the checks in between depend on timing.
TEST(SemaphoreTest, PostWakesExactlyOneWaiter) {
  Semaphore semaphore;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      semaphore.Wait();
      woken.fetch_add(1);
    });
  }
  // Give the waiters time to block in the kernel.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(woken.load(), 0);
  semaphore.Post();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(woken.load(), 1);
  semaphore.Post();
  semaphore.Post();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
  // Three posts met three waits, so no unit may be left over.
  EXPECT_FALSE(semaphore.TryWait());
}

// Four posting and four waiting threads handle 2000 units each, 8000 on either side. A lost
// wake-up would hang a join, and a surplus unit would make the last TryWait succeed.
TEST(SemaphoreTest, CountsStayExactUnderContention) {
  Semaphore semaphore;
  constexpr int kThreads = 4;
  constexpr int kUnits = 2000;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < kUnits; ++j) semaphore.Post();
    });
    threads.emplace_back([&] {
      for (int j = 0; j < kUnits; ++j) semaphore.Wait();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(semaphore.TryWait());
}

}  // namespace
}  // namespace port
}  // namespace ferrun
