// allocation_manager.h: the process-wide table of memory sources.
//
// The manager keeps one source per lifetime class; at construction every
// class uses the malloc-backed source. The default source is the one of the
// default lifetime class (kMediumLifetime).
//
//   ferrun::base::Allocator* source =
//       ferrun::base::AllocationManager::GetInstance()->GetAllocator(
//           ferrun::base::kLongLifetime);

#ifndef FERRUN_BASE_ALLOCATION_MANAGER_H_
#define FERRUN_BASE_ALLOCATION_MANAGER_H_

#include "ferrun/base/allocator.h"
#include "ferrun/base/referent_ptr.h"

namespace ferrun {
namespace base {

class AllocationManager {
 public:
  // The malloc-backed source.
  class MallocAllocator : public Allocator {
   protected:
    void* DoAllocate(size_t size) override;
    void DoDeallocate(void* block) override;
  };

  // Returns the process-wide manager, creating it on first use. It is
  // destroyed at process exit; a use after that gets a fresh manager that
  // lives until the process ends.
  static AllocationManager* GetInstance();

  AllocationManager();
  AllocationManager(const AllocationManager&) = delete;
  AllocationManager& operator=(const AllocationManager&) = delete;
  ~AllocationManager();

  // The source of `lifetime_class` (0 to 2); the default source for any
  // other value.
  Allocator* GetAllocator(int lifetime_class) const;
  // The source of the default lifetime class.
  Allocator* GetDefaultAllocator() const { return GetAllocator(default_lifetime_class_); }

 private:
  int default_lifetime_class_ = kMediumLifetime;
  ReferentPtr<Allocator> malloc_allocator_;
  ReferentPtr<Allocator> sources_[kLifetimeClassCount];
};

// The default source of the process-wide manager.
Allocator* DefaultAllocator();

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_ALLOCATION_MANAGER_H_
