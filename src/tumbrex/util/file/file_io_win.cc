// tumbrex/util/file/file_io_win.cc

#include "tumbrex/util/file/file_io.h"

#include <algorithm>
#include <cstdio>

#include "mini_sorrelite/base/logging.h"

namespace tumbrex {
namespace {

// Implements the file primitives on Win32 handles: open, lock, seek, truncate, close, and transfer
// bytes. Opens go through OpenFile, and the logging variants add a PLOG line on failure. PLOG
// reports the thread's last error, so nothing that could overwrite it may run between a failed
// call and its log line. Exact transfers use two small adapters whose Read and Write do one system
// transfer, while the loops in ReadExactly and WriteAll repeat it until the whole size is done.
constexpr DWORD kMaxSingleTransfer = 0xFFFFFFFF;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Only CREATE_ALWAYS empties a file that is already there. OPEN_ALWAYS keeps its contents, and
// CREATE_NEW fails instead of touching it.
DWORD CreationDisposition(FileWriteMode mode) {
  switch (mode) {
    case FileWriteMode::kOpenExisting:
      return OPEN_EXISTING;
    case FileWriteMode::kOpenAlways:
      return OPEN_ALWAYS;
    case FileWriteMode::kCreateAlways:
      return CREATE_ALWAYS;
    case FileWriteMode::kCreateNew:
      return CREATE_NEW;
  }
  return OPEN_EXISTING;
}

// The share mode lets others read and write the file while the handle is open, but not delete it,
// as FILE_SHARE_DELETE is absent. Null security attributes make the handle one that child
// processes do not inherit. A failure is not logged here; the last error is left for the caller.
FileHandle OpenFile(const base::FilePath& path, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(path.value().c_str(), access, kShareReadWrite, nullptr, disposition, flags,
                     nullptr);
}

// Passes the handle through unchanged, so callers still get INVALID_HANDLE_VALUE to test. The
// handle decides, not the last error, because CREATE_ALWAYS and OPEN_ALWAYS can set
// ERROR_ALREADY_EXISTS on success.
FileHandle LogIfInvalid(FileHandle file, const base::FilePath& path) {
  if (file == INVALID_HANDLE_VALUE) PLOG(ERROR) << "CreateFile " << path;
  return file;
}

class FileIOReadExactly final : public internal::ReadExactlyInternal {
 public:
  explicit FileIOReadExactly(FileHandle file) : file_(file) {}

 private:
  // Logs only a failed system read; a short total is reported by ReadExactly, which passes the
  // same can_log down.
  FileOperationResult Read(void* buffer, size_t size, bool can_log) override {
    const FileOperationResult result = tumbrex::ReadFile(file_, buffer, size);
    if (result < 0 && can_log) PLOG(ERROR) << "ReadFile";
    return result;
  }

  FileHandle file_;
};

class FileIOWriteAll final : public internal::WriteAllInternal {
 public:
  explicit FileIOWriteAll(FileHandle file) : file_(file) {}

 private:
  FileOperationResult Write(const void* buffer, size_t size) override {
    return internal::NativeWriteFile(file_, buffer, size);
  }

  FileHandle file_;
};

}  // namespace

FileHandle LoggingOpenFileForRead(const base::FilePath& path) {
  return LogIfInvalid(OpenFile(path, GENERIC_READ, OPEN_EXISTING, 0), path);
}

FileHandle LoggingOpenFileForWrite(const base::FilePath& path, FileWriteMode mode,
                                   FilePermissions permissions) {
  return LogIfInvalid(
      OpenFile(path, GENERIC_WRITE, CreationDisposition(mode), FILE_ATTRIBUTE_NORMAL), path);
}

FileHandle LoggingOpenFileForReadAndWrite(const base::FilePath& path, FileWriteMode mode,
                                          FilePermissions permissions) {
  return LogIfInvalid(OpenFileForReadAndWrite(path, mode, permissions), path);
}

FileHandle OpenFileForReadAndWrite(const base::FilePath& path, FileWriteMode mode,
                                   FilePermissions permissions) {
  return OpenFile(path, GENERIC_READ | GENERIC_WRITE, CreationDisposition(mode),
                  FILE_ATTRIBUTE_NORMAL);
}

FileLockingResult LoggingLockFile(FileHandle file, FileLocking locking,
                                  FileLockingBlocking blocking) {
  // With no flags set, LockFileEx takes a shared lock and waits for it.
  DWORD flags = 0;
  if (locking == FileLocking::kExclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  if (blocking == FileLockingBlocking::kNonBlocking) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  OVERLAPPED overlapped = {};
  // The range starts at the offset in `overlapped`, here 0, and spans the largest 64-bit length,
  // so it also covers bytes appended later. LoggingUnlockFile must name exactly the same range or
  // the unlock fails.
  if (LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &overlapped)) {
    return FileLockingResult::kSuccess;
  }
  // A lock held by somebody else is an expected answer to a non-blocking request, so it is
  // returned without a log line.
  if (GetLastError() == ERROR_LOCK_VIOLATION) return FileLockingResult::kWouldBlock;
  PLOG(ERROR) << "LockFileEx";
  return FileLockingResult::kFailure;
}

bool LoggingUnlockFile(FileHandle file) {
  OVERLAPPED overlapped = {};
  if (!UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &overlapped)) {
    PLOG(ERROR) << "UnlockFileEx";
    return false;
  }
  return true;
}

// Returns the resulting absolute position: offset 0 with SEEK_END on a 10-byte file gives 10. A
// move to before the start of the file fails and gives -1.
FileOffset LoggingSeekFile(FileHandle file, FileOffset offset, int whence) {
  DWORD method = FILE_BEGIN;
  if (whence == SEEK_END) {
    method = FILE_END;
  } else if (whence == SEEK_CUR) {
    method = FILE_CURRENT;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(file, distance, &position, method)) {
    PLOG(ERROR) << "SetFilePointerEx";
    return -1;
  }
  return position.QuadPart;
}

bool LoggingTruncateFile(FileHandle file) {
  // SetEndOfFile cuts at the current position, so the seek to 0 is what empties the file. The
  // position stays at 0 afterwards.
  if (LoggingSeekFile(file, 0, SEEK_SET) != 0) return false;
  if (!SetEndOfFile(file)) {
    PLOG(ERROR) << "SetEndOfFile";
    return false;
  }
  return true;
}

bool LoggingCloseFile(FileHandle file) {
  if (!CloseHandle(file)) {
    PLOG(ERROR) << "CloseHandle";
    return false;
  }
  return true;
}

void CheckedCloseFile(FileHandle file) { CHECK(LoggingCloseFile(file)); }

FileOperationResult ReadFile(FileHandle file, void* buffer, size_t size) {
  const DWORD to_read = static_cast<DWORD>(std::min<size_t>(size, kMaxSingleTransfer));
  while (true) {
    DWORD bytes_read = 0;
    // The leading :: picks the Win32 function; the plain name would find this one.
    if (!::ReadFile(file, buffer, to_read, &bytes_read, nullptr)) {
      // A broken pipe means the writing end has closed, so it is reported as 0, like the end of a
      // disk file.
      return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    CHECK_NE(bytes_read, kMaxSingleTransfer);
    if (bytes_read != 0 || GetFileType(file) != FILE_TYPE_PIPE) return bytes_read;
    // An empty pipe message is not the end of the data.
  }
}

bool ReadFileExactly(FileHandle file, void* buffer, size_t size) {
  return FileIOReadExactly(file).ReadExactly(buffer, size, false);
}

bool LoggingReadFileExactly(FileHandle file, void* buffer, size_t size) {
  return FileIOReadExactly(file).ReadExactly(buffer, size, true);
}

bool LoggingWriteFile(FileHandle file, const void* buffer, size_t size) {
  if (!FileIOWriteAll(file).WriteAll(buffer, size)) {
    // WriteAll returns as soon as a write fails, so the last error is still that of WriteFile.
    // Earlier parts of the data may already be in the file.
    PLOG(ERROR) << "WriteFile";
    return false;
  }
  return true;
}

namespace internal {

FileOperationResult NativeWriteFile(FileHandle file, const void* buffer, size_t size) {
  const DWORD to_write = static_cast<DWORD>(std::min<size_t>(size, kMaxSingleTransfer));
  DWORD bytes_written = 0;
  if (!::WriteFile(file, buffer, to_write, &bytes_written, nullptr)) return -1;
  CHECK_NE(bytes_written, kMaxSingleTransfer);
  return bytes_written;
}

// Loops because one Read may return less than asked. For size 10, reads of 4 and 6 bring the total
// to 4 and then 10. For size 11 with 10 bytes left, the second Read returns 0 and the result is
// false, with those 10 bytes already in the buffer.
bool ReadExactlyInternal::ReadExactly(void* buffer, size_t size, bool can_log) {
  // A zero size succeeds without calling Read, even at the end of the data.
  if (size == 0) return true;
  char* output = static_cast<char*>(buffer);
  size_t total = 0;
  while (true) {
    const FileOperationResult result = Read(output + total, size - total, can_log);
    if (result < 0) return false;
    if (result == 0) break;
    total += static_cast<size_t>(result);
    if (total == size) break;
  }
  if (total != size) {
    if (can_log) LOG(ERROR) << "ReadExactly: expected " << size << ", observed " << total;
    return false;
  }
  return true;
}

// Advances past what each Write accepted: for size 5, a write of 3 leaves 2 for the next call. A
// zero size succeeds without any Write.
bool WriteAllInternal::WriteAll(const void* buffer, size_t size) {
  const char* input = static_cast<const char*>(buffer);
  while (size > 0) {
    const FileOperationResult result = Write(input, size);
    if (result < 0) return false;
    input += result;
    size -= static_cast<size_t>(result);
  }
  return true;
}

}  // namespace internal
}  // namespace tumbrex
