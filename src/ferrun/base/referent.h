// referent.h: the base of every reference-counted object of the network
// library: placed with a memory source (allocatable.h) and held by
// `ReferentPtr` (referent_ptr.h).
//
//   class Request : public ferrun::base::Referent { ... };
//   auto request = ferrun::base::MakeReferent<Request>(source, args...);

#ifndef FERRUN_BASE_REFERENT_H_
#define FERRUN_BASE_REFERENT_H_

#include <utility>

#include "ferrun/base/allocatable.h"
#include "ferrun/base/referent_ptr.h"
#include "ferrun/base/shareable.h"

namespace ferrun {
namespace base {

class Referent : public Allocatable, public Shareable {};

// Places a new T with `source` (the default source when null) and returns the
// first strong reference to it; null when the source has no memory.
template <typename T, typename... Args>
ReferentPtr<T> MakeReferent(Allocator* source, Args&&... args) {
  return ReferentPtr<T>(new (source) T(std::forward<Args>(args)...));
}

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_REFERENT_H_
