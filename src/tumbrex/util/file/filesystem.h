// tumbrex/util/file/filesystem.h
//
// Path-level file system queries and removal. Links (symbolic links and
// junctions) are judged and removed as themselves, never through their
// targets. A path whose attributes cannot be read is neither a directory nor
// a regular file and has size 0. Failures are logged as errors naming the
// system call and the path.

#ifndef TUMBREX_UTIL_FILE_FILESYSTEM_H_
#define TUMBREX_UTIL_FILE_FILESYSTEM_H_

#include <time.h>

#include <cstdint>

#include "mini_sorrelite/base/file_path.h"

namespace tumbrex {

// The last write time of a file or directory (of a link itself, not its
// target), as seconds and nanoseconds since 1970-01-01 00:00:00 UTC.
bool FileModificationTime(const base::FilePath& path, timespec* mtime);

// Whether `path` is a directory. A directory link counts only with
// `symlinks_ok`.
bool IsDirectory(const base::FilePath& path, bool symlinks_ok);

// Whether `path` is a file that is neither a directory nor a link.
bool IsRegularFile(const base::FilePath& path);

// Removes a file, or a directory link (not the directory it points to).
bool LoggingRemoveFile(const base::FilePath& path);

// Removes an empty directory; refuses a symbolic link.
bool LoggingRemoveDirectory(const base::FilePath& path);

// The size of a regular file; 0 for anything else or on failure.
uint64_t GetFileSize(const base::FilePath& path);

// The total size of the regular files under a directory, links not
// followed; 0 when `path` is not a directory.
uint64_t GetDirectorySize(const base::FilePath& path);

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_FILE_FILESYSTEM_H_
