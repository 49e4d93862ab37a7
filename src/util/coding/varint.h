// util/coding/varint.h
//
// Little-endian base-128 varints: each byte carries 7 value bits, lowest
// group first, and the top bit (0x80) marks that another byte follows. A
// uint32 takes 1 to 5 bytes, a uint64 1 to 10 bytes.
//
//   char buf[util::Varint::kMax64];
//   char* end = util::Varint::Encode64(buf, 300);   // AC 02
//   uint64_t v;
//   const char* p = util::Varint::Parse64WithLimit(buf, end, &v);

#ifndef UTIL_CODING_VARINT_H_
#define UTIL_CODING_VARINT_H_

#include <cstdint>
#include <string>

namespace util {

class Varint {
 public:
  // Maximum encoded lengths.
  static constexpr int kMax32 = 5;
  static constexpr int kMax64 = 10;

  // Writes the minimal varint of `v` at `dst`, which must have room for
  // kMax32 (kMax64) bytes. Returns one past the last byte written.
  static char* Encode32(char* dst, uint32_t v);
  static char* Encode64(char* dst, uint64_t v);

  // Appends the minimal varint of `v` to `s`.
  static void Append32(std::string* s, uint32_t v);
  static void Append64(std::string* s, uint64_t v);

  // Number of bytes the minimal varint of `v` takes.
  static int Length64(uint64_t v);

  // Reads one varint64 from [p, limit). Returns one past it, or null when
  // the varint is truncated by `limit` or over-long (a tenth byte other than
  // 0x00 or 0x01). `value` is written only on success.
  static const char* Parse64WithLimit(const char* p, const char* limit,
                                      uint64_t* value);

  // Reads one varint32 of at most 5 bytes from [p, limit), the fifth byte
  // being at most 0x0f. Returns one past it, or null on failure; `value` is
  // written only on success.
  static const char* Parse32WithLimit(const char* p, const char* limit,
                                      uint32_t* value);
};

}  // namespace util

#endif  // UTIL_CODING_VARINT_H_
