/*
 * Checks the byte hash on sample inputs for its excluded results, for collisions, and for its
 * dependence on length and content.
 */
#include "dist_proc/aggregation/public/hash_bytes.h"

#include <cstdint>
#include <set>

#include "gtest/gtest.h"

namespace dist_proc {
namespace aggregation {
namespace {

TEST(HashBytes64Test, NeverZeroOrOneAndSpreads) {
  std::set<uint64_t> seen;
  for (uint64_t v = 0; v < 10000; ++v) {
    const uint64_t h = HashBytes64(&v, sizeof(v));
    EXPECT_GT(h, 1u);
    seen.insert(h);
  }
  EXPECT_EQ(seen.size(), 10000u);
}

TEST(HashBytes64Test, DependsOnLengthAndEveryByte) {
  const unsigned char data[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::set<uint64_t> by_length;
  // Bytes from index 12 on are zero, so lengths 12 to 32 differ only in how many zeros follow.
  for (size_t n = 0; n <= 32; ++n) by_length.insert(HashBytes64(data, n));
  EXPECT_EQ(by_length.size(), 33u);
  unsigned char changed[32];
  std::copy(data, data + 32, changed);
  // Byte 20 lies outside the first and last 8 of 32, so only the Murmur part can notice the
  // change.
  changed[20] ^= 1;
  EXPECT_NE(HashBytes64(data, 32), HashBytes64(changed, 32));
}

}  // namespace
}  // namespace aggregation
}  // namespace dist_proc
