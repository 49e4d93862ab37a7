// util/coding/coder.cc

#include "util/coding/coder.h"

#include <cstring>

#include "tlog/check.h"
#include "util/coding/varint.h"

namespace util {

Encoder::Encoder(char* buf, size_t maxn)
    : buf_(buf), limit_(buf + maxn), underlying_(nullptr), start_(buf) {}

// Members initialise in declaration order, so buf_ holds the new allocation before limit_,
// underlying_ and start_ are derived from it.
Encoder::Encoder(size_t maxn)
    : buf_(new char[maxn]), limit_(buf_ + maxn), underlying_(buf_),
      start_(buf_) {}

Encoder::~Encoder() {
  CHECK(buf_ <= limit_);
  // With a caller's buffer underlying_ is null and differs from start_, so nothing is freed.
  if (underlying_ == start_) delete[] underlying_;
}

void Encoder::PutBytes(absl::string_view bytes) {
  CHECK_LE(bytes.size(), avail());
  // An empty view may carry a null pointer, which must not reach memcpy.
  if (bytes.empty()) return;
  std::memcpy(buf_, bytes.data(), bytes.size());
  buf_ += bytes.size();
}

void Encoder::PutVarint32(uint32_t v) {
  CHECK_GE(avail(), static_cast<size_t>(Varint::Length64(v)));
  buf_ = Varint::Encode32(buf_, v);
}

void Encoder::PutVarint64(uint64_t v) {
  CHECK_GE(avail(), static_cast<size_t>(Varint::Length64(v)));
  buf_ = Varint::Encode64(buf_, v);
}

}  // namespace util
