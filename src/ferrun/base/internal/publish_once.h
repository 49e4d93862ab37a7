// internal/publish_once.h: lock-free publication of a lazily created object.

#ifndef FERRUN_BASE_INTERNAL_PUBLISH_ONCE_H_
#define FERRUN_BASE_INTERNAL_PUBLISH_ONCE_H_

#include <atomic>

namespace ferrun {
namespace base {
namespace internal {

// Returns the object that `slot` publishes. When it publishes none yet,
// publishes `create()`. Threads that race here may each create an object:
// one wins and `on_published` runs for it, once; every other object goes to
// `discard` and its creator returns the winner. `create` may return null (no
// memory): then nothing is published and null is returned.
template <typename T, typename Create, typename Discard, typename OnPublished>
T* PublishOnce(std::atomic<T*>* slot, Create create, Discard discard, OnPublished on_published) {
  T* published = slot->load(std::memory_order_acquire);
  if (published != nullptr) return published;
  T* created = create();
  if (created == nullptr) return nullptr;
  if (!slot->compare_exchange_strong(published, created, std::memory_order_acq_rel)) {
    discard(created);
    return published;
  }
  on_published(created);
  return created;
}

}  // namespace internal
}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_INTERNAL_PUBLISH_ONCE_H_
