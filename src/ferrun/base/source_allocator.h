// source_allocator.h: a standard allocator over a memory source.
//
// `SourceAllocator<T>` lets a standard container take its storage from an
// `Allocator` (allocator.h). The library's objects give their containers the
// source they were placed with, so a container's memory goes to and comes
// back from the owning object's source. A null source means the default source. While an element is constructed,
// the source is also this thread's placement source, so an `Allocatable`
// element (or sub-object of one) remembers the container's source.
// source_containers.h names the container types built on it.

#ifndef FERRUN_BASE_SOURCE_ALLOCATOR_H_
#define FERRUN_BASE_SOURCE_ALLOCATOR_H_

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "ferrun/base/allocation_manager.h"
#include "ferrun/base/allocator.h"
#include "ferrun/base/internal/placement_source.h"
#include "ferrun/base/referent_ptr.h"

namespace ferrun {
namespace base {

template <typename T>
class SourceAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  // Uses the default source.
  SourceAllocator() : SourceAllocator(nullptr) {}
  // Uses `source`, or the default source when it is null. The allocator
  // keeps a reference to the source, so blocks can be given back even after
  // the process-wide sources are gone.
  explicit SourceAllocator(Allocator* source)
      : source_(source != nullptr ? source : DefaultAllocator()) {}
  // Copies share the source. There is no separate move: a moved-from
  // allocator must keep its source, as containers require.
  SourceAllocator(const SourceAllocator&) = default;
  SourceAllocator& operator=(const SourceAllocator&) = default;
  template <typename U>
  SourceAllocator(const SourceAllocator<U>& other) : source_(other.source_ref()) {}

  Allocator* source() const { return source_.get(); }
  const ReferentPtr<Allocator>& source_ref() const { return source_; }

  // Obtains room for `n` objects; throws std::bad_alloc when the source has
  // no memory, as standard containers expect.
  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
    void* block = source_->Allocate(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) { source_->Deallocate(block); }

  // Constructs an element with this allocator's source as the placement
  // source.
  template <typename U, typename... Args>
  void construct(U* where, Args&&... args) {
    internal::ScopedPlacementSource scope(source_.get());
    ::new (static_cast<void*>(where)) U(std::forward<Args>(args)...);
  }

 private:
  ReferentPtr<Allocator> source_;
};

// Allocators are equal when they use the same source.
template <typename T, typename U>
bool operator==(const SourceAllocator<T>& a, const SourceAllocator<U>& b) {
  return a.source() == b.source();
}
template <typename T, typename U>
bool operator!=(const SourceAllocator<T>& a, const SourceAllocator<U>& b) {
  return a.source() != b.source();
}

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_SOURCE_ALLOCATOR_H_
