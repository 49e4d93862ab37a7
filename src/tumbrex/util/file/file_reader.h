// tumbrex/util/file/file_reader.h
//
// Readers of files through an interface: `WeakFileHandleFileReader` reads a
// handle that somebody else owns; `FileReader` opens, owns and closes its own
// file.
//
//   tumbrex::FileReader reader;
//   if (!reader.Open(path)) return false;
//   FileOperationResult n = reader.Read(buffer, sizeof(buffer));

#ifndef TUMBREX_UTIL_FILE_FILE_READER_H_
#define TUMBREX_UTIL_FILE_FILE_READER_H_

#include <cstddef>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/util/file/file_io.h"
#include "tumbrex/util/file/file_seeker.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {

class FileReaderInterface : public virtual FileSeekerInterface {
 public:
  virtual ~FileReaderInterface() = default;

  // Reads up to `size` bytes; returns the count, 0 at end of file, -1 on
  // error (logged).
  virtual FileOperationResult Read(void* data, size_t size) = 0;

  // Reads exactly `size` bytes with Read; false (logged) on an error or an
  // early end.
  bool ReadExactly(void* data, size_t size);
};

class WeakFileHandleFileReader : public FileReaderInterface {
 public:
  explicit WeakFileHandleFileReader(FileHandle file = kInvalidFileHandle) : file_(file) {}
  WeakFileHandleFileReader(const WeakFileHandleFileReader&) = delete;
  WeakFileHandleFileReader& operator=(const WeakFileHandleFileReader&) = delete;
  ~WeakFileHandleFileReader() override = default;

  FileOperationResult Read(void* data, size_t size) override;
  FileOffset Seek(FileOffset offset, int whence) override;

  // The handle to work on; it is not owned.
  void set_file_handle(FileHandle file) { file_ = file; }

 private:
  FileHandle file_;
};

class FileReader : public FileReaderInterface {
 public:
  FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader() override;

  // Opens an existing file; the reader must have none open (fatal otherwise).
  // False (logged) when the file cannot be opened.
  bool Open(const base::FilePath& path);

  // Closes the open file; fatal when none is open.
  void Close();

  FileOperationResult Read(void* data, size_t size) override;
  FileOffset Seek(FileOffset offset, int whence) override;

 private:
  ScopedFileHANDLE file_;
  WeakFileHandleFileReader weak_file_handle_file_reader_;
};

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_FILE_FILE_READER_H_
