// tumbrex/util/win/scoped_handle.h
//
// Owners of Windows handles, which close their handle when destroyed or
// given a new one:
//   ScopedFileHANDLE    file and pipe handles (INVALID_HANDLE_VALUE empty),
//                       closed with tumbrex::CheckedCloseFile;
//   ScopedKernelHANDLE  event, process and thread handles (null empty);
//   ScopedSearchHANDLE  FindFirstFileExW handles (INVALID_HANDLE_VALUE empty).
// A close that fails is fatal.
//
//   ScopedKernelHANDLE event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
//   if (!event.is_valid()) ...

#ifndef TUMBREX_UTIL_WIN_SCOPED_HANDLE_H_
#define TUMBREX_UTIL_WIN_SCOPED_HANDLE_H_

#include <windows.h>

#include "tumbrex/util/win/internal/scoped_owner.h"

namespace tumbrex {
namespace internal {

struct FileHandleTraits {
  using ValueType = HANDLE;
  static HANDLE InvalidValue() { return INVALID_HANDLE_VALUE; }
  static void Free(HANDLE handle);
};

struct KernelHandleTraits {
  using ValueType = HANDLE;
  static HANDLE InvalidValue() { return nullptr; }
  static void Free(HANDLE handle);
};

struct SearchHandleTraits {
  using ValueType = HANDLE;
  static HANDLE InvalidValue() { return INVALID_HANDLE_VALUE; }
  static void Free(HANDLE handle);
};

}  // namespace internal

using ScopedFileHANDLE = internal::ScopedOwner<internal::FileHandleTraits>;
using ScopedKernelHANDLE = internal::ScopedOwner<internal::KernelHandleTraits>;
using ScopedSearchHANDLE = internal::ScopedOwner<internal::SearchHandleTraits>;

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_SCOPED_HANDLE_H_
