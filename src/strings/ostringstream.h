// strings/ostringstream.h
//
// `strings::OStringStream` is an output stream that appends straight to a
// caller-owned `std::string`. It keeps no buffer of its own, so every write
// reaches the string at once and the string is complete whenever the stream
// is not in the middle of an insertion.
//
//   std::string s;
//   strings::OStringStream out(&s);
//   out << "code " << 42;   // s == "code 42"

#ifndef STRINGS_OSTRINGSTREAM_H_
#define STRINGS_OSTRINGSTREAM_H_

#include <ostream>
#include <streambuf>
#include <string>

namespace strings {

class OStringStream : private std::basic_streambuf<char>, public std::ostream {
 public:
  // Appends to `*s`, which must outlive the stream. Destroying the stream
  // leaves `*s` as written.
  explicit OStringStream(std::string* s) : std::ostream(this), s_(s) {}

  OStringStream(const OStringStream&) = delete;
  OStringStream& operator=(const OStringStream&) = delete;

  std::string* str() { return s_; }
  const std::string* str() const { return s_; }

 protected:
  using int_type = std::streambuf::int_type;
  using traits_type = std::streambuf::traits_type;

  // Appends `c` unless it is end-of-file; always reports success.
  int_type overflow(int_type c) override;
  // Appends `n` characters; returns `n`.
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  std::string* s_;
};

}  // namespace strings

#endif  // STRINGS_OSTRINGSTREAM_H_
