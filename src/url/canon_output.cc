// canon_output.cc: the std::string output buffer.

#include "url/canon_output.h"

#include <stdexcept>

namespace url {

StdStringCanonOutput::StdStringCanonOutput(std::string* str) : str_(str) {
  length_ = static_cast<int>(str->size());
  capacity_ = length_;
  buffer_ = str->empty() ? nullptr : &(*str)[0];
}

void StdStringCanonOutput::SetCapacity(int n) {
  try {
    if (length_ == 0) {
      // Nothing to keep: a fresh string costs less than resizing.
      *str_ = std::string(n, '\0');
    } else {
      str_->resize(n);
    }
  } catch (const std::exception&) {
    return;  // Out of memory: the buffer stays as it was.
  }
  buffer_ = str_->empty() ? nullptr : &(*str_)[0];
  capacity_ = n;
  if (length_ > n) length_ = n;
}

void StdStringCanonOutput::Finish() {
  str_->resize(length_);
  buffer_ = str_->empty() ? nullptr : &(*str_)[0];
  capacity_ = length_;
}

}  // namespace url
