// byte_scan.h: searches of short texts, eight bytes at a time.

#ifndef URL_INTERNAL_BYTE_SCAN_H_
#define URL_INTERNAL_BYTE_SCAN_H_

#include <cstdint>
#include <cstring>

namespace url {
namespace internal {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kEveryHighBit = 0x8080808080808080ull;

inline uint64_t LoadWord(const char* text) {
  uint64_t word;
  std::memcpy(&word, text, sizeof(word));
  return word;
}

// Marks the high bit of each byte of `word` below `n` (at most 0x80). The
// lowest marked byte is exact; bytes above it may be marked by a borrow.
inline uint64_t BytesBelow(uint64_t word, unsigned char n) {
  return (word - n * kEveryByte) & ~word & kEveryHighBit;
}

// Index of the byte whose high bit is the lowest set bit of `marks` (on a
// little-endian machine, the first of them in memory).
inline int FirstMarkedByte(uint64_t marks) {
  return __builtin_ctzll(marks) / 8;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "FirstMarkedByte reads bytes in little-endian order");

// Position of the first `a` or `b` from `begin` to `end` in `text`, or
// `end`.
inline int FindEitherByte(const char* text, int begin, int end, char a,
                          char b) {
  if (end - begin < 8) {
    for (int i = begin; i < end; ++i) {
      if (text[i] == a || text[i] == b) return i;
    }
    return end;
  }
  const uint64_t pattern_a = static_cast<unsigned char>(a) * kEveryByte;
  const uint64_t pattern_b = static_cast<unsigned char>(b) * kEveryByte;
  auto find_in_word = [text, pattern_a, pattern_b](int i) {
    const uint64_t word = LoadWord(text + i);
    const uint64_t marks =
        BytesBelow(word ^ pattern_a, 1) | BytesBelow(word ^ pattern_b, 1);
    return marks == 0 ? -1 : i + FirstMarkedByte(marks);
  };
  for (int i = begin; end - i > 8; i += 8) {
    const int found = find_in_word(i);
    if (found >= 0) return found;
  }
  // The last word overlaps bytes already searched, which hold neither.
  const int found = find_in_word(end - 8);
  return found >= 0 ? found : end;
}

// Position of the first `c` from `begin` to `end` in `text`, or `end`.
inline int FindByte(const char* text, int begin, int end, char c) {
  return FindEitherByte(text, begin, end, c, c);
}

}  // namespace internal
}  // namespace url

#endif  // URL_INTERNAL_BYTE_SCAN_H_
