// tumbrex/util/file/file_writer.cc

#include "tumbrex/util/file/file_writer.h"

#include "mini_sorrelite/base/logging.h"

namespace tumbrex {
namespace {

// Writes files through handles, as single buffers or lists of pieces. FileWriter owns the handle
// and lends it to an inner WeakFileHandleFileWriter, which does the writing and seeking. Both
// classes send piece lists through this loop, and pieces written before a failure stay in the
// file.
bool WritePieces(FileWriterInterface* writer, std::vector<WritableIoVec>* iovecs) {
  if (iovecs->empty()) {
    LOG(ERROR) << "WriteIoVec(): no iovecs";
    return false;
  }
  for (const WritableIoVec& piece : *iovecs) {
    if (!writer->Write(piece.iov_base, piece.iov_len)) return false;
  }
  return true;
}

}  // namespace

bool WeakFileHandleFileWriter::Write(const void* data, size_t size) {
  return LoggingWriteFile(file_, data, size);
}

bool WeakFileHandleFileWriter::WriteIoVec(std::vector<WritableIoVec>* iovecs) {
  // Passing `this` keeps the call to Write virtual, so a subclass that overrides Write sees each
  // piece.
  return WritePieces(this, iovecs);
}

FileOffset WeakFileHandleFileWriter::Seek(FileOffset offset, int whence) {
  return LoggingSeekFile(file_, offset, whence);
}

FileWriter::FileWriter() = default;

FileWriter::~FileWriter() = default;

bool FileWriter::Open(const base::FilePath& path, FileWriteMode write_mode,
                      FilePermissions permissions) {
  CHECK(!file_.is_valid());
  file_.reset(LoggingOpenFileForWrite(path, write_mode, permissions));
  // After a failed open the inner writer keeps its old invalid handle, and Open may be called
  // again.
  if (!file_.is_valid()) return false;
  weak_file_handle_file_writer_.set_file_handle(file_.get());
  return true;
}

void FileWriter::Close() {
  CHECK(file_.is_valid());
  // Cleared before the handle is closed, so the inner writer never holds a closed one.
  weak_file_handle_file_writer_.set_file_handle(kInvalidFileHandle);
  file_.reset();
}

bool FileWriter::Write(const void* data, size_t size) {
  return weak_file_handle_file_writer_.Write(data, size);
}

bool FileWriter::WriteIoVec(std::vector<WritableIoVec>* iovecs) {
  return WritePieces(&weak_file_handle_file_writer_, iovecs);
}

FileOffset FileWriter::Seek(FileOffset offset, int whence) {
  return weak_file_handle_file_writer_.Seek(offset, whence);
}

}  // namespace tumbrex
