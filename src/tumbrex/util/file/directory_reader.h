// tumbrex/util/file/directory_reader.h
//
// `tumbrex::DirectoryReader` lists the names of a directory's entries in
// the file system's order, without "." and "..".
//
//   tumbrex::DirectoryReader reader;
//   if (!reader.Open(dir)) return;
//   base::FilePath name;
//   while (reader.NextFile(&name) == DirectoryReader::Result::kSuccess) ...

#ifndef TUMBREX_UTIL_FILE_DIRECTORY_READER_H_
#define TUMBREX_UTIL_FILE_DIRECTORY_READER_H_

#include <windows.h>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {

class DirectoryReader {
 public:
  enum class Result {
    kError = -1,
    kSuccess = 0,  // An entry's name was produced.
    kNoMoreFiles = 1,
  };

  DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;
  ~DirectoryReader();

  // Starts listing `directory`, ending a listing already under way. False
  // (logged) for an empty path or a directory that cannot be listed.
  bool Open(const base::FilePath& directory);

  // Stores the next entry's name (not its full path) in `*filename`.
  Result NextFile(base::FilePath* filename);

 private:
  WIN32_FIND_DATAW find_data_;
  ScopedSearchHANDLE handle_;
  bool first_entry_pending_;
};

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_FILE_DIRECTORY_READER_H_
