// tumbrex/util/win/scoped_handle_win.cc

#include "tumbrex/util/win/scoped_handle.h"

#include "mini_sorrelite/base/logging.h"
#include "tumbrex/util/file/file_io.h"

namespace tumbrex {
namespace internal {

void FileHandleTraits::Free(HANDLE handle) { CheckedCloseFile(handle); }

// The close is the check's own condition, so it has to stay inside a check that is always
// evaluated.
void KernelHandleTraits::Free(HANDLE handle) { PCHECK(CloseHandle(handle)) << "CloseHandle"; }

// Search handles need FindClose; CloseHandle does not accept them.
void SearchHandleTraits::Free(HANDLE handle) { PCHECK(FindClose(handle)) << "FindClose"; }

}  // namespace internal
}  // namespace tumbrex
