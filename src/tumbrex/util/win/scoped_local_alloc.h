// tumbrex/util/win/scoped_local_alloc.h
//
// `ScopedLocalMemory` owns memory of the local heap, such as the security
// descriptors that the system allocates, and frees it with LocalFree. A
// failing LocalFree is logged and otherwise ignored.

#ifndef TUMBREX_UTIL_WIN_SCOPED_LOCAL_ALLOC_H_
#define TUMBREX_UTIL_WIN_SCOPED_LOCAL_ALLOC_H_

#include <windows.h>

#include "tumbrex/util/win/internal/scoped_owner.h"

namespace tumbrex {
namespace internal {

struct LocalMemoryTraits {
  using ValueType = HLOCAL;
  static HLOCAL InvalidValue() { return nullptr; }
  static void Free(HLOCAL memory);
};

}  // namespace internal

using ScopedLocalMemory = internal::ScopedOwner<internal::LocalMemoryTraits>;

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_SCOPED_LOCAL_ALLOC_H_
