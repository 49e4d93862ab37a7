// util/coding/varint.cc

#include "util/coding/varint.h"

namespace util {

// Widening keeps the value, so the result still fits in kMax32 bytes.
char* Varint::Encode32(char* dst, uint32_t v) {
  return Encode64(dst, v);
}

char* Varint::Encode64(char* dst, uint64_t v) {
  auto* p = reinterpret_cast<unsigned char*>(dst);
  // Each pass emits the low 7 bits with the continuation bit set. 300 gives 0xAC, leaving 2, which
  // is the final byte.
  while (v >= 0x80) {
    *p++ = static_cast<unsigned char>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<unsigned char>(v);
  return reinterpret_cast<char*>(p);
}

void Varint::Append32(std::string* s, uint32_t v) { Append64(s, v); }

void Varint::Append64(std::string* s, uint64_t v) {
  char buf[kMax64];
  char* end = Encode64(buf, v);
  s->append(buf, end - buf);
}

int Varint::Length64(uint64_t v) {
  // Zero still takes one byte.
  int n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

const char* Varint::Parse64WithLimit(const char* p, const char* limit,
                                     uint64_t* value) {
  uint64_t result = 0;
  for (int i = 0; i < kMax64; ++i) {
    if (p >= limit) return nullptr;
    const uint64_t byte = static_cast<unsigned char>(*p++);
    // Nine bytes supply 63 bits, so the tenth may add only bit 63. A larger byte would overflow or
    // ask for an eleventh.
    if (i == kMax64 - 1 && byte > 1) return nullptr;
    result |= (byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) {
      *value = result;
      return p;
    }
  }
  return nullptr;  // Unreachable: the tenth byte has no continuation bit.
}

const char* Varint::Parse32WithLimit(const char* p, const char* limit,
                                     uint32_t* value) {
  uint32_t result = 0;
  for (int i = 0; i < kMax32; ++i) {
    if (p >= limit) return nullptr;
    const uint32_t byte = static_cast<unsigned char>(*p++);
    // Four bytes supply 28 bits, leaving room for 4 more. The limit also rules out a continuation
    // bit here, so the loop always returns by its fifth pass.
    if (i == kMax32 - 1 && byte > 0x0f) return nullptr;
    result |= (byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) {
      *value = result;
      return p;
    }
  }
  return nullptr;
}

}  // namespace util
