/*
 * Checks the random helpers by their statistical behaviour and at the limits of their arguments.
 * The draws are not seeded, so the expectations are chosen to fail by chance only with negligible
 * probability.
 */
#include "mini_sorrelite/base/rand_util.h"

#include <climits>
#include <cstring>
#include <set>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(RandUtilTest, RandBytesFillsTheBuffer) {
  unsigned char first[64] = {};
  unsigned char second[64] = {};
  RandBytes(first, sizeof(first));
  RandBytes(second, sizeof(second));
  EXPECT_NE(memcmp(first, second, sizeof(first)), 0);
  // With size 0 the null buffer is never written to.
  RandBytes(nullptr, 0);
}

TEST(RandUtilTest, RandomInRangeStaysInRangeAndReachesEveryValue) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int value = RandomInRange(-3, 6);
    ASSERT_GE(value, -3);
    ASSERT_LE(value, 6);
    seen.insert(value);
  }
  // -3 to 6 is ten values, and 2000 draws make missing one practically impossible.
  EXPECT_EQ(seen.size(), 10u);
}

TEST(RandUtilTest, RandomInRangeEdges) {
  for (int v : {INT_MIN, -1, 0, 7, INT_MAX}) EXPECT_EQ(RandomInRange(v, v), v);
  std::set<int> seen;
  for (int i = 0; i < 64; ++i) seen.insert(RandomInRange(INT_MIN, INT_MAX));
  EXPECT_GT(seen.size(), 60u);
}

}  // namespace
}  // namespace base
