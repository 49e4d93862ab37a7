// strings/ostringstream.cc

#include "strings/ostringstream.h"

namespace strings {

OStringStream::int_type OStringStream::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    s_->push_back(traits_type::to_char_type(c));
  }
  // Any value but end-of-file means success, so a call with end-of-file appends nothing and still
  // succeeds.
  return 1;
}

std::streamsize OStringStream::xsputn(const char* s, std::streamsize n) {
  s_->append(s, static_cast<size_t>(n));
  return n;
}

}  // namespace strings
