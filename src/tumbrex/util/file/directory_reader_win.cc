// tumbrex/util/file/directory_reader_win.cc

#include "tumbrex/util/file/directory_reader.h"

#include <cwchar>

#include "mini_sorrelite/base/logging.h"

namespace tumbrex {

DirectoryReader::DirectoryReader() : find_data_(), handle_(), first_entry_pending_(false) {}

DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::Open(const base::FilePath& directory) {
  if (directory.empty()) {
    LOG(ERROR) << "Empty directory path";
    return false;
  }
  const base::FilePath pattern = directory.Append(L"*");
  // This call already fetches the first entry into `find_data_`. Assigning the new handle closes
  // that of an earlier listing.
  handle_.reset(FindFirstFileExW(pattern.value().c_str(), FindExInfoBasic, &find_data_,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!handle_.is_valid()) {
    PLOG(ERROR) << "FindFirstFile";
    return false;
  }
  first_entry_pending_ = true;
  return true;
}

DirectoryReader::Result DirectoryReader::NextFile(base::FilePath* filename) {
  while (true) {
    // The entry fetched by `Open` is handed out before the next one is requested; without this
    // flag it would be overwritten and lost.
    if (first_entry_pending_) {
      first_entry_pending_ = false;
    } else if (!FindNextFileW(handle_.get(), &find_data_)) {
      // Running out of entries is the normal end of a listing, so it is not logged.
      if (GetLastError() == ERROR_NO_MORE_FILES) return Result::kNoMoreFiles;
      PLOG(ERROR) << "FindNextFile";
      return Result::kError;
    }
    if (wcscmp(find_data_.cFileName, L".") == 0 || wcscmp(find_data_.cFileName, L"..") == 0) {
      // The pending flag is already cleared here, so the next round fetches a new entry.
      continue;
    }
    *filename = base::FilePath(find_data_.cFileName);
    return Result::kSuccess;
  }
}

}  // namespace tumbrex
