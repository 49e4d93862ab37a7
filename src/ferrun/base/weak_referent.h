// weak_referent.h: referents that can be pointed at weakly.
//
// A `WeakReferentPtr<T>` does not keep its object alive; `Acquire` returns a
// strong pointer while the object lives and null once its last strong
// reference is gone. Weak pointers share one `Proxy` per object, created
// with the first weak pointer.
//
//   ferrun::base::WeakReferentPtr<Manager> weak(manager.get());
//   if (auto strong = weak.Acquire()) strong->Use();

#ifndef FERRUN_BASE_WEAK_REFERENT_H_
#define FERRUN_BASE_WEAK_REFERENT_H_

#include <atomic>

#include "ferrun/base/allocatable.h"
#include "ferrun/base/referent.h"
#include "ferrun/base/referent_ptr.h"
#include "ferrun/base/shareable.h"
#include "ferrun/base/spin_lock.h"

namespace ferrun {
namespace base {

class WeakReferent : public Referent {
 public:
  // The shared target of an object's weak pointers.
  class Proxy : public Allocatable, public Shareable {
   public:
    explicit Proxy(WeakReferent* object) : object_(object) {}
    // A strong reference to the object, or null once it is being destroyed.
    ReferentPtr<WeakReferent> Acquire();

   private:
    friend class WeakReferent;
    WeakReferent* object_;
    SpinLock lock_;
  };

  WeakReferent() = default;
  WeakReferent(const WeakReferent&) : WeakReferent() {}
  WeakReferent& operator=(const WeakReferent&) { return *this; }

  // Returns the object's proxy, creating it on first use. An object that no
  // strong pointer owns is destroyed by this call (logged at ERROR) and the
  // proxy then yields null.
  ReferentPtr<Proxy> GetProxy();

 protected:
  // Detaches the proxy, then deletes the object.
  void OnZeroReferences() override;

 private:
  std::atomic<Proxy*> proxy_{nullptr};
};

template <typename T>
class WeakReferentPtr {
 public:
  WeakReferentPtr() = default;
  // Points weakly at `object` (a live WeakReferent, or null).
  explicit WeakReferentPtr(T* object) {
    if (object != nullptr) proxy_ = object->GetProxy();
  }

  // A strong pointer to the object while it lives, else null.
  ReferentPtr<T> Acquire() const {
    if (!proxy_) return nullptr;
    ReferentPtr<WeakReferent> strong = proxy_->Acquire();
    return ReferentPtr<T>(static_cast<T*>(strong.get()));
  }

 private:
  ReferentPtr<WeakReferent::Proxy> proxy_;
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_WEAK_REFERENT_H_
