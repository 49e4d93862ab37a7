// tumbrex/util/file/file_writer.h
//
// Writers of files through an interface: `WeakFileHandleFileWriter` writes
// a handle that somebody else owns; `FileWriter` opens, owns and closes its
// own file.
//
//   tumbrex::FileWriter writer;
//   if (!writer.Open(path, FileWriteMode::kCreateNew, FilePermissions::kOwnerOnly))
//     return false;
//   std::vector<WritableIoVec> pieces = {{header, header_size}, {body, body_size}};
//   return writer.WriteIoVec(&pieces);

#ifndef TUMBREX_UTIL_FILE_FILE_WRITER_H_
#define TUMBREX_UTIL_FILE_FILE_WRITER_H_

#include <cstddef>
#include <vector>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/util/file/file_io.h"
#include "tumbrex/util/file/file_seeker.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {

// One piece of a gathered write.
struct WritableIoVec {
  // The start of the bytes.
  const void* iov_base;
  // The number of bytes.
  size_t iov_len;
};

class FileWriterInterface : public virtual FileSeekerInterface {
 public:
  virtual ~FileWriterInterface() = default;

  // Writes all `size` bytes; false (logged) on failure.
  virtual bool Write(const void* data, size_t size) = 0;

  // Writes the pieces in order, stopping at the first that fails. An empty
  // list is an error (logged). `iovecs` is not changed.
  virtual bool WriteIoVec(std::vector<WritableIoVec>* iovecs) = 0;
};

class WeakFileHandleFileWriter : public FileWriterInterface {
 public:
  explicit WeakFileHandleFileWriter(FileHandle file = kInvalidFileHandle) : file_(file) {}
  WeakFileHandleFileWriter(const WeakFileHandleFileWriter&) = delete;
  WeakFileHandleFileWriter& operator=(const WeakFileHandleFileWriter&) = delete;
  ~WeakFileHandleFileWriter() override = default;

  bool Write(const void* data, size_t size) override;
  bool WriteIoVec(std::vector<WritableIoVec>* iovecs) override;
  FileOffset Seek(FileOffset offset, int whence) override;

  // The handle to work on; it is not owned.
  void set_file_handle(FileHandle file) { file_ = file; }

 private:
  FileHandle file_;
};

class FileWriter : public FileWriterInterface {
 public:
  FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter() override;

  // Opens `path` for writing as `write_mode` says; the writer must have no
  // file open (fatal otherwise). False (logged) when it cannot be opened.
  bool Open(const base::FilePath& path, FileWriteMode write_mode, FilePermissions permissions);

  // Closes the open file; fatal when none is open.
  void Close();

  bool Write(const void* data, size_t size) override;
  bool WriteIoVec(std::vector<WritableIoVec>* iovecs) override;
  FileOffset Seek(FileOffset offset, int whence) override;

 private:
  ScopedFileHANDLE file_;
  WeakFileHandleFileWriter weak_file_handle_file_writer_;
};

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_FILE_FILE_WRITER_H_
