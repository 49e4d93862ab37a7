/*
 * Links an object to the memory block and source it was placed with, through per-thread records.
 * operator new adds a pending placement; the first Allocatable constructor running inside that
 * block takes it and keeps block and source in the object. The destructor turns these into a
 * pending release, which operator delete then looks up by address to return the memory. Because
 * the records are per thread, allocation and construction must share a thread, and so must
 * destruction and deallocation.
 */
#include "ferrun/base/allocatable.h"

#include <atomic>
#include <utility>
#include <vector>

#include "ferrun/base/allocation_manager.h"
#include "ferrun/base/internal/placement_source.h"
#include "ferrun/base/internal/publish_once.h"
#include "ferrun/base/static_deleter.h"
#include "ferrun/base/thread_local_object.h"

namespace ferrun {
namespace base {

class Allocatable::Helper {
 public:
  struct Placement {
    char* start;
    char* end;
    // Holds no reference, so the source must stay alive until the constructor takes the record.
    Allocator* source;
  };
  struct Release {
    void* start;
    // Keeps the source alive between the object's destructor and operator delete, even if the
    // object held the last reference.
    ReferentPtr<Allocator> source;
  };

  // Blocks handed out whose object is not constructed yet.
  std::vector<Placement> pending_placements;
  // Blocks whose object was destroyed and whose memory is not given back yet.
  std::vector<Release> pending_releases;
  // The source of objects built outside a pending block; set by the
  // library's containers around each element's construction.
  Allocator* placement_source = nullptr;
};

namespace {

std::atomic<ThreadLocalObject<Allocatable::Helper>*> g_helpers{nullptr};

Allocatable::Helper* ThisThreadHelper() {
  using Helpers = ThreadLocalObject<Allocatable::Helper>;
  Helpers* helpers = internal::PublishOnce(
      &g_helpers, [] { return new Helpers(); }, [](Helpers* lost) { delete lost; },
      [](Helpers* published) {
        RegisterStaticDeleter("ThreadLocalObject<Helper>*", published, &g_helpers);
      });
  return helpers->Get();
}

}  // namespace

namespace internal {

Allocator* GetPlacementSource() {
  Allocatable::Helper* helper = ThisThreadHelper();
  return helper != nullptr ? helper->placement_source : nullptr;
}

Allocator* ExchangePlacementSource(Allocator* source) {
  Allocatable::Helper* helper = ThisThreadHelper();
  if (helper == nullptr) return nullptr;
  return std::exchange(helper->placement_source, source);
}

}  // namespace internal

Allocatable::Allocatable() {
  Helper* helper = ThisThreadHelper();
  if (helper == nullptr) return;
  const char* address = reinterpret_cast<const char*>(this);
  auto& placements = helper->pending_placements;
  for (auto it = placements.begin(); it != placements.end(); ++it) {
    // A range test is used because the Allocatable part may lie at an offset inside the object.
    // Erasing the record on the first match is why members built later in the same block find none
    // and get no block.
    if (it->start <= address && address < it->end) {
      block_ = it->start;
      allocator_ = ReferentPtr<Allocator>(it->source);
      placements.erase(it);
      return;
    }
  }
  allocator_ = ReferentPtr<Allocator>(helper->placement_source);
}

// Delegating makes the new object look up its own block; a copied block_ would make two objects
// release the same memory.
Allocatable::Allocatable(const Allocatable&) : Allocatable() {}

Allocatable::~Allocatable() {
  if (block_ != nullptr) {
    if (Helper* helper = ThisThreadHelper()) {
      helper->pending_releases.push_back({block_, allocator_});
    }
  }
  allocator_.reset();
}

void* Allocatable::operator new(size_t size, Allocator* source) noexcept {
  Helper* helper = ThisThreadHelper();
  if (helper == nullptr) return nullptr;
  // Resolved before it is recorded, so a later change of the default source does not affect this
  // block.
  if (source == nullptr) source = DefaultAllocator();
  char* block = static_cast<char*>(source->Allocate(size));
  if (block == nullptr) return nullptr;
  helper->pending_placements.push_back({block, block + size, source});
  return block;
}

void Allocatable::operator delete(void* block) {
  if (block == nullptr) return;
  Helper* helper = ThisThreadHelper();
  if (helper == nullptr) return;
  auto& releases = helper->pending_releases;
  for (auto it = releases.begin(); it != releases.end(); ++it) {
    if (it->start == block) {
      // The local reference outlives the erased record and keeps the source alive through
      // Deallocate.
      ReferentPtr<Allocator> source = std::move(it->source);
      releases.erase(it);
      source->Deallocate(block);
      return;
    }
  }
  // The constructor failed before the Allocatable part took its record.
  auto& placements = helper->pending_placements;
  for (auto it = placements.begin(); it != placements.end(); ++it) {
    if (it->start == block) {
      Allocator* source = it->source;
      placements.erase(it);
      source->Deallocate(block);
      return;
    }
  }
}

}  // namespace base
}  // namespace ferrun
