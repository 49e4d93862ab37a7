/*
 * Creates the process-wide manager on first use and answers requests for a memory source by
 * lifetime class. Concurrent first calls to GetInstance may build several managers, of which one
 * is published and registered for deletion while the others are deleted. Allocator requests by
 * lifetime and DefaultAllocator both go through that manager.
 */
#include "ferrun/base/allocation_manager.h"

#include <atomic>
#include <cstdlib>

#include "ferrun/base/internal/publish_once.h"
#include "ferrun/base/static_deleter.h"

namespace ferrun {
namespace base {
namespace {

std::atomic<AllocationManager*> g_manager{nullptr};

}  // namespace

// The answer comes from the manager and does not depend on which allocator is asked.
Allocator* Allocator::GetAllocatorForLifetime(int lifetime_class) {
  return AllocationManager::GetInstance()->GetAllocator(lifetime_class);
}

void* AllocationManager::MallocAllocator::DoAllocate(size_t size) { return std::malloc(size); }

void AllocationManager::MallocAllocator::DoDeallocate(void* block) { std::free(block); }

AllocationManager* AllocationManager::GetInstance() {
  return internal::PublishOnce(
      &g_manager, [] { return new AllocationManager(); },
      [](AllocationManager* lost) { delete lost; },
      [](AllocationManager* published) {
        RegisterStaticDeleter("AllocationManager*", published, &g_manager);
      });
}

AllocationManager::AllocationManager()
    : malloc_allocator_(new MallocAllocator()) {
  for (auto& source : sources_) source = malloc_allocator_;
}

AllocationManager::~AllocationManager() = default;

Allocator* AllocationManager::GetAllocator(int lifetime_class) const {
  // Keeps the index inside sources_: -1 or 3 is replaced by the default class, 1.
  if (lifetime_class < 0 || lifetime_class >= kLifetimeClassCount) {
    lifetime_class = default_lifetime_class_;
  }
  return sources_[lifetime_class].get();
}

Allocator* DefaultAllocator() { return AllocationManager::GetInstance()->GetDefaultAllocator(); }

}  // namespace base
}  // namespace ferrun
