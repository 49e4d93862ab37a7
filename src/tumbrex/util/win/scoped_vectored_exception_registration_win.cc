// tumbrex/util/win/scoped_vectored_exception_registration_win.cc

#include "tumbrex/util/win/scoped_vectored_exception_registration.h"

#include "mini_sorrelite/base/logging.h"

namespace tumbrex {
namespace internal {

void VectoredExceptionRegistrationTraits::Free(PVOID handle) {
  // The removal returns zero on failure. It runs as the check's condition, so dropping the check
  // would drop the removal.
  PCHECK(::RemoveVectoredExceptionHandler(handle));
}

}  // namespace internal
}  // namespace tumbrex
