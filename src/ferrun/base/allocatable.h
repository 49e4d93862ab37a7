// allocatable.h: objects that remember the memory source they were placed
// with.
//
// `new (source) T(...)` on a class derived from `Allocatable` obtains the
// block from `source` (the default source when it is null), and the object's
// `Allocatable` part records that source while it is constructed. Deleting
// the object gives the block back to the same source, even when the default
// source has changed in between. Sub-objects (bases and members of a placed
// object) and objects on the stack have no source and no block, except that
// elements built by the library's containers take the container's source
// (source_allocator.h), still without a block.
//
// The bookkeeping is per thread: an object is constructed on the thread that
// placed it, and its memory is given back on the thread that destroyed it.

#ifndef FERRUN_BASE_ALLOCATABLE_H_
#define FERRUN_BASE_ALLOCATABLE_H_

#include <cstddef>

#include "ferrun/base/allocator.h"
#include "ferrun/base/referent_ptr.h"

namespace ferrun {
namespace base {

class Allocatable {
 public:
  // This thread's placement and release records.
  class Helper;

  Allocatable();
  // A copy is a new object with its own source.
  Allocatable(const Allocatable& other);
  Allocatable& operator=(const Allocatable&) { return *this; }
  virtual ~Allocatable();

  // The source this object was placed with (or, for a container element,
  // the container's source); null for sub-objects and other objects not made
  // by the operator new below.
  Allocator* allocator() const { return allocator_.get(); }

  // Obtains `size` bytes from `source`, or from the default source when it
  // is null; null when the source has none (the object is then not built).
  static void* operator new(size_t size, Allocator* source) noexcept;
  static void* operator new(size_t size) noexcept { return operator new(size, nullptr); }
  // Gives a block back to the source recorded when its object was destroyed
  // (or, when the constructor failed, to the source it was obtained from).
  static void operator delete(void* block);
  static void operator delete(void* block, Allocator*) { operator delete(block); }

 private:
  void* block_ = nullptr;
  ReferentPtr<Allocator> allocator_;
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_ALLOCATABLE_H_
