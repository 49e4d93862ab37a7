// tumbrex/util/win/scoped_vectored_exception_registration.h
//
// `ScopedVectoredExceptionRegistration` owns a registration returned by
// AddVectoredExceptionHandler and removes it when destroyed or given a new
// one. A failing removal is fatal.

#ifndef TUMBREX_UTIL_WIN_SCOPED_VECTORED_EXCEPTION_REGISTRATION_H_
#define TUMBREX_UTIL_WIN_SCOPED_VECTORED_EXCEPTION_REGISTRATION_H_

#include <windows.h>

#include "tumbrex/util/win/internal/scoped_owner.h"

namespace tumbrex {
namespace internal {

struct VectoredExceptionRegistrationTraits {
  using ValueType = PVOID;
  static PVOID InvalidValue() { return nullptr; }
  static void Free(PVOID handle);
};

}  // namespace internal

using ScopedVectoredExceptionRegistration =
    internal::ScopedOwner<internal::VectoredExceptionRegistrationTraits>;

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_SCOPED_VECTORED_EXCEPTION_REGISTRATION_H_
