// testing/counting_allocator.h: a memory source for tests that counts.
//
// `CountingAllocator` hands out malloc blocks and remembers which are still
// out, so a test can check that an object's memory went through a given
// source and all came back to it.

#ifndef FERRUN_BASE_TESTING_COUNTING_ALLOCATOR_H_
#define FERRUN_BASE_TESTING_COUNTING_ALLOCATOR_H_

#include <cstdlib>
#include <mutex>
#include <set>

#include "ferrun/base/allocator.h"

namespace ferrun {
namespace base {

class CountingAllocator : public Allocator {
 public:
  // Blocks handed out so far.
  int allocations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allocations_;
  }
  // Blocks handed out and not given back.
  size_t live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
  }
  // Blocks given back that this source never handed out.
  int foreign_blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return foreign_blocks_;
  }
  // While set, the source has no memory.
  void set_exhausted(bool exhausted) {
    std::lock_guard<std::mutex> lock(mutex_);
    exhausted_ = exhausted;
  }

 protected:
  void* DoAllocate(size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (exhausted_) return nullptr;
    void* block = std::malloc(size);
    if (block == nullptr) return nullptr;
    live_.insert(block);
    ++allocations_;
    return block;
  }
  void DoDeallocate(void* block) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (live_.erase(block) == 0) {
        ++foreign_blocks_;
        return;
      }
    }
    std::free(block);
  }

 private:
  mutable std::mutex mutex_;
  std::set<void*> live_;
  int allocations_ = 0;
  int foreign_blocks_ = 0;
  bool exhausted_ = false;
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_TESTING_COUNTING_ALLOCATOR_H_
