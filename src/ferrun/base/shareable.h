// shareable.h: intrusive reference counting.
//
// A `Shareable` carries an atomic reference count that starts at 0. Strong
// pointers (`ReferentPtr`, referent_ptr.h) add and remove references; when the
// count drops to 0 the zero-count hook runs on the releasing thread, and by
// default deletes the object.

#ifndef FERRUN_BASE_SHAREABLE_H_
#define FERRUN_BASE_SHAREABLE_H_

#include <atomic>
#include <cstdint>

namespace ferrun {
namespace base {

class Shareable {
 public:
  Shareable() = default;
  // A copy is a new object: it starts without references.
  Shareable(const Shareable&) {}
  Shareable& operator=(const Shareable&) { return *this; }
  virtual ~Shareable() = default;

  // Adds one reference.
  void AddReference() { count_.fetch_add(1, std::memory_order_relaxed); }

  // Removes one reference; runs the zero-count hook when it was the last.
  void RemoveReference() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) OnZeroReferences();
  }

  // The current count; only a hint while other threads hold references.
  int32_t reference_count() const { return count_.load(std::memory_order_acquire); }

 protected:
  // Called once the count has dropped to 0. Deletes the object.
  virtual void OnZeroReferences() { delete this; }

 private:
  friend class WeakReferent;
  std::atomic<int32_t> count_{0};
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_SHAREABLE_H_
