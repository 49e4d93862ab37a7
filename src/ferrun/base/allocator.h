// allocator.h: memory sources.
//
// An `Allocator` hands out and takes back raw memory blocks. Objects of the
// network library remember the source they were placed with and give their
// memory back to it (allocatable.h). The process-wide sources per lifetime
// class live in the `AllocationManager` (allocation_manager.h).

#ifndef FERRUN_BASE_ALLOCATOR_H_
#define FERRUN_BASE_ALLOCATOR_H_

#include <cstddef>

#include "ferrun/base/shareable.h"

namespace ferrun {
namespace base {

// Lifetime classes under which the AllocationManager keeps its sources.
enum LifetimeClass : int {
  kShortLifetime = 0,
  kMediumLifetime = 1,  // the default class
  kLongLifetime = 2,
  kLifetimeClassCount = 3,
};

class Allocator : public Shareable {
 public:
  // Returns the AllocationManager's source for `lifetime_class`.
  virtual Allocator* GetAllocatorForLifetime(int lifetime_class);

  // Obtains `size` bytes; null when the source has no memory.
  void* Allocate(size_t size) { return DoAllocate(size); }
  // Gives back a block obtained from this source.
  void Deallocate(void* block) { DoDeallocate(block); }

 protected:
  virtual void* DoAllocate(size_t size) = 0;
  virtual void DoDeallocate(void* block) = 0;
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_ALLOCATOR_H_
