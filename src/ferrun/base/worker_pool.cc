/*
 * Runs one worker's DoWork on a resizable set of threads. A thread must pass work_ and then
 * permits_ before each call, and returns the permit afterwards, so holding permits back keeps a
 * pool suspended. Changes to the thread list happen under mutex_.
 */
#include "ferrun/base/worker_pool.h"

#include "ferrun/base/logging.h"
#include "ferrun/port/processor.h"

namespace ferrun {
namespace base {
namespace {

// The pool whose ThreadLoop runs on this thread.
thread_local const WorkerPool* current_pool = nullptr;

}  // namespace

WorkerPool::WorkerPool(Worker* worker)
    : worker_(CheckNotNull("'worker' Must be non NULL", worker)),
      threads_(SourceVector<std::thread>::allocator_type(allocator())),
      thread_function_([this] { ThreadLoop(); }) {}

WorkerPool::~WorkerPool() {
  std::lock_guard<std::mutex> lock(mutex_);
  JoinAllThreads();
}

void WorkerPool::ThreadLoop() {
  current_pool = this;
  while (!stopping_.load()) {
    work_.Wait();
    permits_.Wait();
    worker_->DoWork();
    permits_.Post();
  }
  while (!exit_.load()) port::YieldThread();
  current_pool = nullptr;
}

void WorkerPool::Resize(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shrinking stops every thread and starts afresh: going from 4 to 2 joins four and creates two.
  if (count < static_cast<int>(threads_.size())) JoinAllThreads();
  while (static_cast<int>(threads_.size()) < count) {
    threads_.emplace_back(thread_function_);
    if (!suspended_) permits_.Post();
  }
}

void WorkerPool::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!suspended_) return;
  suspended_ = false;
  // Supplies the one permit per thread that Resize withheld during suspension.
  for (size_t i = 0; i < threads_.size(); ++i) permits_.Post();
}

bool WorkerPool::IsPoolThread() const { return current_pool == this; }

int WorkerPool::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(threads_.size());
}

// Takes no lock itself; callers hold mutex_.
void WorkerPool::JoinAllThreads() {
  exit_.exchange(true);
  stopping_.exchange(true);
  // A thread may be blocked on either wait, so one post of both is made per thread.
  for (size_t i = 0; i < threads_.size(); ++i) {
    work_.Post();
    permits_.Post();
  }
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  // Without this reset, threads started later would leave their loop at once.
  stopping_.exchange(false);
  exit_.exchange(false);
  // Drains leftover permits, since Resize posts new ones for new threads.
  while (permits_.TryWait()) {
  }
}

}  // namespace base
}  // namespace ferrun
