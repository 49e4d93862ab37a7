// tumbrex/util/win/internal/scoped_owner.h
//
// The template behind the scoped owners of handles and system memory. A
// `Traits` class gives the value type, the value that means nothing is
// owned, and how to free a value.

#ifndef TUMBREX_UTIL_WIN_INTERNAL_SCOPED_OWNER_H_
#define TUMBREX_UTIL_WIN_INTERNAL_SCOPED_OWNER_H_

#include "mini_sorrelite/base/logging.h"

namespace tumbrex {
namespace internal {

template <typename Traits>
class ScopedOwner {
 public:
  using ValueType = typename Traits::ValueType;

  ScopedOwner() : value_(Traits::InvalidValue()) {}
  explicit ScopedOwner(ValueType value) : value_(value) {}
  ScopedOwner(const ScopedOwner&) = delete;
  ScopedOwner& operator=(const ScopedOwner&) = delete;
  ~ScopedOwner() { FreeIfValid(); }

  ValueType get() const { return value_; }
  bool is_valid() const { return value_ != Traits::InvalidValue(); }

  // Frees the owned value and takes `value`. Giving an owner the valid value
  // it already holds is fatal.
  void reset(ValueType value = Traits::InvalidValue()) {
    CHECK(value == Traits::InvalidValue() || value != value_);
    FreeIfValid();
    value_ = value;
  }

 private:
  void FreeIfValid() {
    if (is_valid()) Traits::Free(value_);
  }

  ValueType value_;
};

}  // namespace internal
}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_INTERNAL_SCOPED_OWNER_H_
