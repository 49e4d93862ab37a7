// referent_ptr.h: the strong intrusive pointer of the network library.
//
// A `ReferentPtr<T>` holds one reference to a `Shareable` object. Copying adds
// a reference, destruction or reset removes it; the last removal runs the
// object's zero-count hook.
//
//   ferrun::base::ReferentPtr<Thing> thing(new (source) Thing());
//   ferrun::base::ReferentPtr<Thing> other = thing;  // two references

#ifndef FERRUN_BASE_REFERENT_PTR_H_
#define FERRUN_BASE_REFERENT_PTR_H_

#include <cstddef>
#include <utility>

#include "ferrun/base/shareable.h"

namespace ferrun {
namespace base {

template <typename T>
class ReferentPtr {
 public:
  ReferentPtr() = default;
  ReferentPtr(std::nullptr_t) {}
  // Takes a new reference to `object` (may be null).
  explicit ReferentPtr(T* object) : object_(object), shareable_(object) {
    if (shareable_ != nullptr) shareable_->AddReference();
  }
  ReferentPtr(const ReferentPtr& other) : ReferentPtr(other.object_) {}
  ReferentPtr(ReferentPtr&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)),
        shareable_(std::exchange(other.shareable_, nullptr)) {}
  template <typename U>
  ReferentPtr(const ReferentPtr<U>& other) : ReferentPtr(other.get()) {}
  ~ReferentPtr() { reset(); }

  ReferentPtr& operator=(ReferentPtr other) noexcept {
    std::swap(object_, other.object_);
    std::swap(shareable_, other.shareable_);
    return *this;
  }

  // Drops the reference, if any; the pointer becomes null.
  void reset() {
    Shareable* shareable = std::exchange(shareable_, nullptr);
    object_ = nullptr;
    if (shareable != nullptr) shareable->RemoveReference();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  friend bool operator==(const ReferentPtr& a, const ReferentPtr& b) {
    return a.object_ == b.object_;
  }
  friend bool operator!=(const ReferentPtr& a, const ReferentPtr& b) {
    return a.object_ != b.object_;
  }

 private:
  T* object_ = nullptr;
  Shareable* shareable_ = nullptr;
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_REFERENT_PTR_H_
