// util/coding/coder.h
//
// Encoder: writes bytes and varints into a fixed-size buffer, either one the
// caller owns or one the encoder allocates and frees.
//
//   char buf[32];
//   util::Encoder e(buf, sizeof(buf));
//   e.PutVarint64(300);
//   absl::string_view written(e.base(), e.length());

#ifndef UTIL_CODING_CODER_H_
#define UTIL_CODING_CODER_H_

#include <cstddef>
#include <cstdint>

#include "absl/strings/string_view.h"

namespace util {

class Encoder {
 public:
  // Writes into the caller's buffer [buf, buf + maxn), which must outlive
  // the encoder.
  Encoder(char* buf, size_t maxn);
  // Writes into a buffer of `maxn` bytes that the encoder owns.
  explicit Encoder(size_t maxn);

  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Checks that no write went past the end; frees an owned buffer.
  ~Encoder();

  // Each writer needs room for what it writes (checked; a write that does
  // not fit ends the process instead of overrunning the buffer).
  void PutBytes(absl::string_view bytes);
  void PutVarint32(uint32_t v);
  void PutVarint64(uint64_t v);

  const char* base() const { return start_; }
  size_t length() const { return static_cast<size_t>(buf_ - start_); }
  size_t avail() const { return static_cast<size_t>(limit_ - buf_); }

 private:
  char* buf_;         // Next write position.
  char* limit_;       // End of the usable buffer.
  char* underlying_;  // Owned buffer, or null for a caller's buffer.
  char* start_;       // Start of the buffer.
};

}  // namespace util

#endif  // UTIL_CODING_CODER_H_
