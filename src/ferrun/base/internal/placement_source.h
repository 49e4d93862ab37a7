// internal/placement_source.h: this thread's placement source.
//
// An `Allocatable` constructed outside a block of its own operator new takes
// the calling thread's placement source. The library's containers set it
// around the construction of each element (source_allocator.h); it is null
// otherwise.

#ifndef FERRUN_BASE_INTERNAL_PLACEMENT_SOURCE_H_
#define FERRUN_BASE_INTERNAL_PLACEMENT_SOURCE_H_

#include "ferrun/base/allocator.h"

namespace ferrun {
namespace base {
namespace internal {

// Returns this thread's placement source (null when none is set).
Allocator* GetPlacementSource();

// Makes `source` (may be null) this thread's placement source and returns
// the previous one.
Allocator* ExchangePlacementSource(Allocator* source);

// Sets the placement source for its own lifetime and restores the previous
// one afterwards, so nested containers put back their owner's source.
class ScopedPlacementSource {
 public:
  explicit ScopedPlacementSource(Allocator* source)
      : previous_(ExchangePlacementSource(source)) {}
  ScopedPlacementSource(const ScopedPlacementSource&) = delete;
  ScopedPlacementSource& operator=(const ScopedPlacementSource&) = delete;
  ~ScopedPlacementSource() { ExchangePlacementSource(previous_); }

 private:
  Allocator* previous_;
};

}  // namespace internal
}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_INTERNAL_PLACEMENT_SOURCE_H_
