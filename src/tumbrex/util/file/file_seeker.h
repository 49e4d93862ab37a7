// tumbrex/util/file/file_seeker.h
//
// The seek operation shared by the file reader and writer interfaces.

#ifndef TUMBREX_UTIL_FILE_FILE_SEEKER_H_
#define TUMBREX_UTIL_FILE_FILE_SEEKER_H_

#include "tumbrex/util/file/file_io.h"

namespace tumbrex {

class FileSeekerInterface {
 public:
  // Moves the position as tumbrex::LoggingSeekFile does; returns the new
  // position or -1.
  virtual FileOffset Seek(FileOffset offset, int whence) = 0;

 protected:
  ~FileSeekerInterface() = default;
};

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_FILE_FILE_SEEKER_H_
