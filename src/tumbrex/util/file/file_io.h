// tumbrex/util/file/file_io.h
//
// The crash client's thin layer over the Windows file functions: open, lock,
// seek, truncate, close, read and write. Functions named Logging* write one
// error line naming the failed system call, with the system error, and
// report failure through their result. Files are opened with read and write
// sharing (never delete sharing). Failures that only misuse or a broken
// system can cause are fatal.
//
//   FileHandle file = LoggingOpenFileForWrite(path, FileWriteMode::kCreateAlways,
//                                             FilePermissions::kOwnerOnly);
//   if (file == kInvalidFileHandle) return false;
//   ScopedFileHANDLE owner(file);
//   return LoggingWriteFile(file, data.data(), data.size());

#ifndef TUMBREX_UTIL_FILE_FILE_IO_H_
#define TUMBREX_UTIL_FILE_FILE_IO_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "mini_sorrelite/base/file_path.h"

namespace tumbrex {

using FileHandle = HANDLE;
// A byte position.
using FileOffset = int64_t;
// Bytes transferred, 0 at end of file, -1 on error.
using FileOperationResult = int64_t;

inline const FileHandle kInvalidFileHandle = INVALID_HANDLE_VALUE;

// What opening does when the file exists or is missing.
enum class FileWriteMode {
  kOpenExisting = 0,  // The file must exist.
  kOpenAlways = 1,    // Open, or create when missing.
  kCreateAlways = 2,  // Create, or truncate an existing file.
  kCreateNew = 3,     // Create; fail when the file exists.
};

// Accepted and ignored: files get the default security of their directory.
enum class FilePermissions {
  kOwnerOnly,
  kWorldReadable,
};

enum class FileLocking { kShared = 0, kExclusive = 1 };
enum class FileLockingBlocking { kBlocking = 0, kNonBlocking = 1 };
enum class FileLockingResult { kSuccess = 0, kWouldBlock = 1, kFailure = 2 };

// Opens an existing file for reading. Returns kInvalidFileHandle on failure,
// with the system error still set.
FileHandle LoggingOpenFileForRead(const base::FilePath& path);

// Opens for writing, or for reading and writing, as `mode` says. Return as
// for LoggingOpenFileForRead. OpenFileForReadAndWrite logs nothing.
FileHandle LoggingOpenFileForWrite(const base::FilePath& path, FileWriteMode mode,
                                   FilePermissions permissions);
FileHandle LoggingOpenFileForReadAndWrite(const base::FilePath& path, FileWriteMode mode,
                                          FilePermissions permissions);
FileHandle OpenFileForReadAndWrite(const base::FilePath& path, FileWriteMode mode,
                                   FilePermissions permissions);

// Locks the whole file, shared or exclusive, for this handle. A blocking
// lock waits while another handle holds a conflicting lock; a non-blocking
// one returns kWouldBlock (without a log) instead.
FileLockingResult LoggingLockFile(FileHandle file, FileLocking locking,
                                  FileLockingBlocking blocking);

// Releases the whole-file lock of this handle.
bool LoggingUnlockFile(FileHandle file);

// Moves the file position; `whence` is 0 (SEEK_SET), 1 (SEEK_CUR) or 2
// (SEEK_END), any other value counting as 0. Returns the new position or -1.
FileOffset LoggingSeekFile(FileHandle file, FileOffset offset, int whence);

// Empties the file and leaves its position at 0.
bool LoggingTruncateFile(FileHandle file);

// Closes the handle.
bool LoggingCloseFile(FileHandle file);

// Closes the handle; a failure is fatal.
void CheckedCloseFile(FileHandle file);

// Reads up to `size` bytes once (waiting past empty pipe messages). Returns
// the count, 0 at end of file or when a pipe's other end has closed, -1 on
// error. Logs nothing.
FileOperationResult ReadFile(FileHandle file, void* buffer, size_t size);

// Reads exactly `size` bytes; false on error or an early end of file.
// ReadFileExactly logs nothing.
bool ReadFileExactly(FileHandle file, void* buffer, size_t size);
bool LoggingReadFileExactly(FileHandle file, void* buffer, size_t size);

// Writes all `size` bytes. A size of 0 succeeds without a system call.
bool LoggingWriteFile(FileHandle file, const void* buffer, size_t size);

namespace internal {

// One WriteFile of at most 4 GiB - 1 bytes; returns the count or -1. Logs
// nothing.
FileOperationResult NativeWriteFile(FileHandle file, const void* buffer, size_t size);

// The exact-read loop over a single-read operation.
class ReadExactlyInternal {
 public:
  // Reads until `size` bytes have arrived. Fails on a read error or an early
  // end; with `can_log`, an early end logs the expected and observed counts.
  bool ReadExactly(void* buffer, size_t size, bool can_log);

 protected:
  ~ReadExactlyInternal() = default;

 private:
  // One read of up to `size` bytes; with `can_log`, logs its own errors.
  virtual FileOperationResult Read(void* buffer, size_t size, bool can_log) = 0;
};

// The write-all loop over a single-write operation.
class WriteAllInternal {
 public:
  // Writes until every byte is written; false on the first failing write.
  bool WriteAll(const void* buffer, size_t size);

 protected:
  ~WriteAllInternal() = default;

 private:
  virtual FileOperationResult Write(const void* buffer, size_t size) = 0;
};

}  // namespace internal
}  // namespace tumbrex

#endif  // TUMBREX_UTIL_FILE_FILE_IO_H_
