/*
 * Runs SaturatingAdd and SaturatingSub over one table of operand pairs around the int64 limits,
 * and checks at compile time that addition works in a constant expression.
 */
#include "util/math/saturating_arithmetic.h"

#include <cstdint>
#include <limits>

#include "gtest/gtest.h"

namespace util {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(SaturatingArithmeticTest, StopsAtTheLimits) {
  struct Case {
    int64_t a;
    int64_t b;
    int64_t sum;
    int64_t difference;
  };
  // Exact results that land on a limit stand beside ones that pass it: -1 - kMax is exactly kMin,
  // while -2 - kMax lies one below and stops there. Likewise -1 - kMin is exactly kMax, and 0 -
  // kMin lies one above.
  const Case cases[] = {
      {2, 3, 5, -1},
      {5, -3, 2, 8},
      {kMax, 0, kMax, kMax},
      {kMax, 1, kMax, kMax - 1},
      {kMax, kMax, kMax, 0},
      {kMax - 1, 1, kMax, kMax - 2},
      {kMax, -1, kMax - 1, kMax},
      {kMin, -1, kMin, kMin + 1},
      {kMin, kMin, kMin, 0},
      {kMin, 1, kMin + 1, kMin},
      {kMin, kMax, -1, kMin},
      {kMax, kMin, -1, kMax},
      {0, kMin, kMin, kMax},
      {-1, kMin, kMin, kMax},
      {-1, kMax, kMax - 1, kMin},
      {-2, kMax, kMax - 2, kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(SaturatingSub(c.a, c.b), c.difference) << c.a << " - " << c.b;
  }
}

static_assert(SaturatingAdd(kMax, 1) == kMax, "usable in constant expressions");

}  // namespace
}  // namespace util
