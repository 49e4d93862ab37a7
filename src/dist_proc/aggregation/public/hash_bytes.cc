// dist_proc/aggregation/public/hash_bytes.cc

#include "dist_proc/aggregation/public/hash_bytes.h"

#include <cstring>

namespace dist_proc {
namespace aggregation {
namespace {

constexpr uint64_t kK0 = 0xa5b85c5e198ed849ULL;
constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;
constexpr uint64_t kMurmurSeed = 0xec9b9ee68cf8f8ddULL;

// Builds the word from shifts, lowest byte first, so the result does not depend on host byte order
// and p needs no alignment.
uint64_t LoadWord(const unsigned char* p) {
  uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w |= uint64_t{p[i]} << (8 * i);
  return w;
}

// MurmurHash2, 64-bit variant A.
uint64_t MurmurHash64A(const unsigned char* data, size_t n, uint64_t seed) {
  constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
  constexpr int r = 47;
  // Mixing in the length separates inputs that differ only in trailing zero bytes.
  uint64_t h = seed ^ (n * m);
  const size_t blocks = n / 8;
  for (size_t i = 0; i < blocks; ++i) {
    uint64_t k = LoadWord(data + 8 * i);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  const unsigned char* tail = data + 8 * blocks;
  const size_t rest = n & 7;
  if (rest != 0) {
    uint64_t t = 0;
    for (size_t i = 0; i < rest; ++i) t |= uint64_t{tail[i]} << (8 * i);
    h ^= t;
    h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

}  // namespace

uint64_t HashBytes64(const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Below 8 bytes only the Murmur hash sees the input. At exactly 8 the word goes into a alone,
  // and from 9 to 15 the two words overlap.
  const uint64_t a = n >= 8 ? LoadWord(p) : kK0;
  const uint64_t b = n > 8 ? LoadWord(p + n - 8) : kK0;
  const uint64_t c = MurmurHash64A(p, n, kMurmurSeed);
  const uint64_t x = b + c;
  const uint64_t y = (a + x) * kMul;
  const uint64_t z = (y ^ x ^ (y >> 46)) * kMul;
  uint64_t result = (z ^ (z >> 47)) * kMul;
  // Moves the two excluded results to the top of the range: 0 becomes 2^64 - 2 and 1 becomes 2^64
  // - 1.
  if (result <= 1) result |= ~uint64_t{1};
  return result;
}

}  // namespace aggregation
}  // namespace dist_proc
