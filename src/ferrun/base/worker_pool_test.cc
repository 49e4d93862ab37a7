#include "ferrun/base/worker_pool.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "gtest/gtest.h"

namespace ferrun {
namespace base {
namespace {

using std::chrono::milliseconds;

class CountingWorker : public WorkerPool::Worker {
 public:
  void DoWork() override {
    calls.fetch_add(1);
    if (hold_ms > 0) std::this_thread::sleep_for(milliseconds(hold_ms));
  }
  const std::string& GetName() const override { return name; }

  std::atomic<int> calls{0};
  int hold_ms = 0;
  std::string name = "counting";
};

// Waits up to two seconds for `calls` to reach `expected`; returns whether
// it did.
bool ReachesAtLeast(const std::atomic<int>& calls, int expected) {
  for (int i = 0; i < 200 && calls.load() < expected; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  return calls.load() >= expected;
}

TEST(WorkerPoolTest, RunsNothingUntilResumedThenOneCallPerPost) {
  CountingWorker worker;
  WorkerPool pool(&worker);
  pool.Resize(3);
  for (int i = 0; i < 5; ++i) pool.PostWork();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(worker.calls.load(), 0);
  pool.Resume();
  pool.Resume();  // a second resume adds no permits
  EXPECT_TRUE(ReachesAtLeast(worker.calls, 5));
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(worker.calls.load(), 5);
}

TEST(WorkerPoolTest, ResizeRestartsThreadsAndKeepsRunning) {
  CountingWorker worker;
  WorkerPool pool(&worker);
  pool.Resize(20);
  pool.Resume();
  pool.Resize(19);
  EXPECT_EQ(pool.size(), 19);
  const int woken = worker.calls.load();  // stopping may run at most one each
  EXPECT_LE(woken, 20);
  // Posts left over from stopping may add calls; new work is never lost.
  pool.PostWork();
  EXPECT_TRUE(ReachesAtLeast(worker.calls, woken + 1));

  pool.Resize(0);
  EXPECT_EQ(pool.size(), 0);
  pool.Resize(5);
  const int before = worker.calls.load();
  for (int i = 0; i < 4; ++i) pool.PostWork();
  EXPECT_TRUE(ReachesAtLeast(worker.calls, before + 4));
}

TEST(WorkerPoolTest, AllThreadsWorkConcurrently) {
  CountingWorker worker;
  worker.hold_ms = 300;
  WorkerPool pool(&worker);
  pool.Resize(8);
  pool.Resume();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 8; ++i) pool.PostWork();
  EXPECT_TRUE(ReachesAtLeast(worker.calls, 8));
  pool.Resize(0);  // joins after each thread's current call
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1500));
}

TEST(WorkerPoolTest, DestructionJoinsWaitingThreads) {
  CountingWorker worker;
  std::atomic<bool> on_pool_thread{true};
  {
    WorkerPool pool(&worker);
    pool.Resize(4);
    pool.Resume();
    on_pool_thread = pool.IsPoolThread();
  }
  EXPECT_FALSE(on_pool_thread.load());
  EXPECT_LE(worker.calls.load(), 4);
}

TEST(WorkerPoolTest, KnowsItsOwnThreads) {
  class ProbeWorker : public WorkerPool::Worker {
   public:
    void DoWork() override {
      if (pool != nullptr) inside.store(pool->IsPoolThread() ? 1 : 0);
    }
    const std::string& GetName() const override { return name; }
    WorkerPool* pool = nullptr;
    std::atomic<int> inside{-1};
    std::string name = "probe";
  } worker;
  WorkerPool pool(&worker);
  worker.pool = &pool;
  pool.Resize(1);
  pool.Resume();
  pool.PostWork();
  for (int i = 0; i < 200 && worker.inside.load() < 0; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(worker.inside.load(), 1);
  EXPECT_FALSE(pool.IsPoolThread());
  pool.Resize(0);
}

TEST(WorkerPoolDeathTest, NullWorkerStops) {
  EXPECT_DEATH(WorkerPool pool(nullptr), "CHECK_NOTNULL failed: expression=''worker' Must be non NULL'");
}

}  // namespace
}  // namespace base
}  // namespace ferrun
