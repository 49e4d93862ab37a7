#include "ferrun/base/weak_referent.h"

#include "ferrun/base/internal/publish_once.h"
#include "ferrun/base/logging.h"

namespace ferrun {
namespace base {

ReferentPtr<WeakReferent> WeakReferent::Proxy::Acquire() {
  ReferentPtr<WeakReferent> result;
  lock_.Lock();
  if (object_ != nullptr) {
    if (object_->count_.fetch_add(1, std::memory_order_acq_rel) > 0) {
      result = ReferentPtr<WeakReferent>(object_);
    }
    // Removes the probe's reference; it never is the last one.
    object_->count_.fetch_sub(1, std::memory_order_acq_rel);
  }
  lock_.Unlock();
  return result;
}

ReferentPtr<WeakReferent::Proxy> WeakReferent::GetProxy() {
  if (reference_count() == 0) {
    FERRUN_LOG(ERROR) << "Input pointer was not owned by a ReferentPtr and will "
                      << "be deleted";
  }
  ReferentPtr<WeakReferent> keep(this);
  Proxy* proxy = internal::PublishOnce(
      &proxy_,
      [this]() -> Proxy* {
        Proxy* created = new (allocator()) Proxy(this);
        if (created != nullptr) created->AddReference();  // the object's own reference
        return created;
      },
      [](Proxy* lost) { lost->RemoveReference(); }, [](Proxy*) {});
  // Null when there is no memory: the weak pointer stays empty.
  if (proxy == nullptr) return nullptr;
  ReferentPtr<Proxy> result(proxy);
  keep.reset();
  return result;
}

void WeakReferent::OnZeroReferences() {
  if (Proxy* proxy = proxy_.exchange(nullptr, std::memory_order_acq_rel)) {
    proxy->lock_.Lock();
    proxy->object_ = nullptr;
    proxy->lock_.Unlock();
    proxy->RemoveReference();
  }
  delete this;
}

}  // namespace base
}  // namespace ferrun
