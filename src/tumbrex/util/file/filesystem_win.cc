// tumbrex/util/file/filesystem_win.cc

#include "tumbrex/util/file/filesystem.h"

#include <windows.h>

#include <sys/stat.h>

#include "mini_sorrelite/base/logging.h"
#include "tumbrex/util/file/directory_reader.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace {

// FILETIME ticks of 100 ns from 1601-01-01 to 1970-01-01, in seconds.
constexpr uint64_t kTicksPerSecond = 10000000;
// The span is 134774 days (369 years, 89 of them leap years) of 86400 s each, which makes
// 11644473600.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600;

timespec FiletimeToTimespec(const FILETIME& filetime) {
  // The high half is widened before the shift because a DWORD has only 32 bits to shift within.
  const uint64_t ticks =
      (static_cast<uint64_t>(filetime.dwHighDateTime) << 32) | filetime.dwLowDateTime;
  timespec result;
  // The subtraction is signed so that times before 1970 come out negative. Half a second before
  // 1970 gives 11644473599 - 11644473600 = -1 here and 500000000 ns below; the nanoseconds are
  // never negative.
  result.tv_sec = static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) -
                                      static_cast<int64_t>(kSecondsFrom1601To1970));
  result.tv_nsec = static_cast<long>((ticks % kTicksPerSecond) * 100);
  return result;
}

bool HasBits(DWORD attributes, DWORD bits) { return (attributes & bits) == bits; }

bool IsSymbolicLink(const base::FilePath& path) {
  WIN32_FIND_DATAW find_data;
  ScopedSearchHANDLE search(FindFirstFileExW(path.value().c_str(), FindExInfoBasic, &find_data,
                                             FindExSearchNameMatch, nullptr, 0));
  if (!search.is_valid()) {
    PLOG(ERROR) << "FindFirstFileEx " << path;
    return false;
  }
  // dwReserved0 holds the reparse tag only when the reparse attribute is set, hence the order.
  // Junctions carry another tag and yield false.
  return (find_data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         find_data.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

bool RemoveDirectoryAt(const base::FilePath& path) {
  if (!RemoveDirectoryW(path.value().c_str())) {
    PLOG(ERROR) << "RemoveDirectory " << path;
    return false;
  }
  return true;
}

}  // namespace

bool FileModificationTime(const base::FilePath& path, timespec* mtime) {
  DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT;
  // Windows opens a directory only with this flag. Links to directories need it too, so they are
  // let through here, while FILE_FLAG_OPEN_REPARSE_POINT makes the time that of the link, not of
  // its target.
  if (IsDirectory(path, true)) flags |= FILE_FLAG_BACKUP_SEMANTICS;
  ScopedFileHANDLE file(CreateFileW(path.value().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr));
  if (!file.is_valid()) {
    PLOG(ERROR) << "CreateFile " << path;
    return false;
  }
  FILETIME last_write;
  if (!GetFileTime(file.get(), nullptr, nullptr, &last_write)) {
    PLOG(ERROR) << "GetFileTime " << path;
    return false;
  }
  *mtime = FiletimeToTimespec(last_write);
  return true;
}

bool IsDirectory(const base::FilePath& path, bool symlinks_ok) {
  const DWORD attributes = GetFileAttributesW(path.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    PLOG(ERROR) << "GetFileAttributes " << path;
    return false;
  }
  // The attributes are those of the path itself, not of a link's target. Refusing every reparse
  // point also refuses junctions.
  if (!symlinks_ok && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return attributes & FILE_ATTRIBUTE_DIRECTORY;
}

bool IsRegularFile(const base::FilePath& path) {
  const DWORD attributes = GetFileAttributesW(path.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    PLOG(ERROR) << "GetFileAttributes " << path;
    return false;
  }
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool LoggingRemoveFile(const base::FilePath& path) {
  const DWORD attributes = GetFileAttributesW(path.value().c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set and would pass HasBits, so it is ruled out first;
  // DeleteFileW then fails and logs. A link to a directory needs RemoveDirectoryW, which removes
  // the link and leaves its target.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      HasBits(attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    return RemoveDirectoryAt(path);
  }
  if (!DeleteFileW(path.value().c_str())) {
    PLOG(ERROR) << "DeleteFile " << path;
    return false;
  }
  return true;
}

bool LoggingRemoveDirectory(const base::FilePath& path) {
  // RemoveDirectoryW would delete a link to a directory as readily as a real, empty directory, so
  // links are turned away first.
  if (IsSymbolicLink(path)) {
    LOG(ERROR) << "Not a directory " << path;
    return false;
  }
  return RemoveDirectoryAt(path);
}

uint64_t GetFileSize(const base::FilePath& path) {
  if (!IsRegularFile(path)) return 0;
  struct _stat64 status;
  if (_wstat64(path.value().c_str(), &status) != 0) {
    PLOG(ERROR) << "stat " << path;
    return 0;
  }
  return static_cast<uint64_t>(status.st_size);
}

uint64_t GetDirectorySize(const base::FilePath& path) {
  if (!IsDirectory(path, false)) return 0;
  DirectoryReader reader;
  if (!reader.Open(path)) return 0;
  uint64_t size = 0;
  base::FilePath name;
  while (reader.NextFile(&name) == DirectoryReader::Result::kSuccess) {
    const base::FilePath child = path.Append(name);
    // A linked child fails IsDirectory and then counts as 0 in GetFileSize, so the recursion never
    // follows links and cannot loop through them.
    size += IsDirectory(child, false) ? GetDirectorySize(child) : GetFileSize(child);
  }
  return size;
}

}  // namespace tumbrex
