/*
 * Four threads each add 10000 to a plain int under the lock; lost updates would leave the total
 * below 40000.
 */
#include "mini_sorrelite/base/lock.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(LockTest, ExcludesOtherThreadsAndAllowsReentry) {
  static Lock lock;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&counter] {
      for (int i = 0; i < 10000; ++i) {
        lock.Acquire();
        // Must not block, since this thread already owns the lock.
        lock.Acquire();
        ++counter;
        lock.Release();
        lock.Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
}  // namespace base
