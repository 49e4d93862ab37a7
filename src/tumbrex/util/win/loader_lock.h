// tumbrex/util/win/loader_lock.h
//
// Whether the calling thread holds the loader lock (as it does inside a
// DLL's entry point), when starting threads or processes would deadlock.

#ifndef TUMBREX_UTIL_WIN_LOADER_LOCK_H_
#define TUMBREX_UTIL_WIN_LOADER_LOCK_H_

namespace tumbrex {

// Returns true when the loader lock's owner is the calling thread. Reads the
// thread and process environment blocks; makes no system call.
bool IsThreadInLoaderLock();

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_WIN_LOADER_LOCK_H_
