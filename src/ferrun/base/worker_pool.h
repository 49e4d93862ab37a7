// worker_pool.h: a fixed number of threads that repeatedly call one worker.
//
// Work is signalled by `PostWork`, once per unit; each post wakes one thread,
// which calls the worker's `DoWork` once. The worker keeps the work itself and
// synchronizes its own state; `DoWork` must accept a call when there is no
// work. A pool starts with no threads and suspended: threads only run work
// after `Resume`.
//
//   ferrun::base::WorkerPool pool(&worker);
//   pool.Resize(20);
//   pool.Resume();
//   pool.PostWork();   // one DoWork call on some pool thread
//   pool.Resize(0);    // joins every thread

#ifndef FERRUN_BASE_WORKER_POOL_H_
#define FERRUN_BASE_WORKER_POOL_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ferrun/base/allocatable.h"
#include "ferrun/base/source_containers.h"
#include "ferrun/port/semaphore.h"

namespace ferrun {
namespace base {

class WorkerPool : public Allocatable {
 public:
  class Worker {
   public:
    // Does one unit of work, or nothing when there is none.
    virtual void DoWork() = 0;
    // A name for the worker; the pool does not read it.
    virtual const std::string& GetName() const = 0;
    virtual ~Worker() = default;
  };

  // `worker` must not be null (a fatal check) and must outlive the pool.
  explicit WorkerPool(Worker* worker);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops and joins every thread. Must not run on a pool thread.
  ~WorkerPool() override;

  // Makes the number of threads `count`. Shrinking stops all threads and
  // starts `count` new ones. Throws std::system_error when a thread cannot
  // be started; the threads started before stay. Must not run on a pool
  // thread.
  void Resize(int count);

  // Lets the threads run work; no effect when the pool already runs.
  void Resume();

  // Signals one unit of work.
  void PostWork() { work_.Post(); }

  // Whether the calling thread is one of this pool's threads.
  bool IsPoolThread() const;

  // Number of threads.
  int size() const;

 protected:
  // The body of every pool thread.
  virtual void ThreadLoop();

 private:
  // Stops, joins and removes every thread; the caller holds `mutex_`.
  void JoinAllThreads();

  Worker* worker_;
  // Kept through the pool's own memory source.
  SourceVector<std::thread> threads_;
  port::Semaphore work_;
  port::Semaphore permits_;
  bool suspended_ = true;
  std::atomic<bool> exit_{false};
  std::atomic<bool> stopping_{false};
  std::function<void()> thread_function_;
  mutable std::mutex mutex_;
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_WORKER_POOL_H_
