// tumbrex/util/win/scoped_local_alloc_win.cc

#include "tumbrex/util/win/scoped_local_alloc.h"

#include "mini_sorrelite/base/logging.h"

namespace tumbrex {
namespace internal {

void LocalMemoryTraits::Free(HLOCAL memory) {
  // LocalFree returns null on success and the unchanged handle on failure, hence the inverted
  // test.
  if (LocalFree(memory) != nullptr) PLOG(ERROR) << "LocalFree";
}

}  // namespace internal
}  // namespace tumbrex
