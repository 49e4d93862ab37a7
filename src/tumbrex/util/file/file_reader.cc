// tumbrex/util/file/file_reader.cc

#include "tumbrex/util/file/file_reader.h"

#include <intrin.h>

#include <cstdint>
#include <limits>

#include "mini_sorrelite/base/logging.h"

namespace tumbrex {
namespace {

// Reads files through handles. FileReader owns the handle and lends it to an inner
// WeakFileHandleFileReader, which does the reading and seeking. ReadExactly wraps any reader in
// this adapter, so the shared loop calls back into the virtual Read; can_log goes unused there
// because that Read does its own logging.
class FileReaderReadExactly final : public internal::ReadExactlyInternal {
 public:
  explicit FileReaderReadExactly(FileReaderInterface* reader) : reader_(reader) {}

 private:
  FileOperationResult Read(void* buffer, size_t size, bool can_log) override {
    return reader_->Read(buffer, size);
  }

  FileReaderInterface* reader_;
};

}  // namespace

bool FileReaderInterface::ReadExactly(void* data, size_t size) {
  return FileReaderReadExactly(this).ReadExactly(data, size, true);
}

FileOperationResult WeakFileHandleFileReader::Read(void* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int64_t>::max())) __debugbreak();
  const FileOperationResult result = tumbrex::ReadFile(file_, data, size);
  if (result < 0) PLOG(ERROR) << "ReadFile";
  return result;
}

FileOffset WeakFileHandleFileReader::Seek(FileOffset offset, int whence) {
  return LoggingSeekFile(file_, offset, whence);
}

FileReader::FileReader() = default;

FileReader::~FileReader() = default;

bool FileReader::Open(const base::FilePath& path) {
  CHECK(!file_.is_valid());
  file_.reset(LoggingOpenFileForRead(path));
  // After a failed open the inner reader keeps its old invalid handle, and Open may be called
  // again.
  if (!file_.is_valid()) return false;
  weak_file_handle_file_reader_.set_file_handle(file_.get());
  return true;
}

void FileReader::Close() {
  CHECK(file_.is_valid());
  // Cleared before the handle is closed, so the inner reader never holds a closed one. A later
  // Read then fails with -1.
  weak_file_handle_file_reader_.set_file_handle(kInvalidFileHandle);
  file_.reset();
}

FileOperationResult FileReader::Read(void* data, size_t size) {
  return weak_file_handle_file_reader_.Read(data, size);
}

FileOffset FileReader::Seek(FileOffset offset, int whence) {
  return weak_file_handle_file_reader_.Seek(offset, whence);
}

}  // namespace tumbrex
