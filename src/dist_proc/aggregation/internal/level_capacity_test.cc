/*
 * Checks the level capacities against a written-out table for k = 4096 and the fast power against
 * std::pow, covering both the table path and the squaring path of TwoThirdsPower.
 */
#include "dist_proc/aggregation/internal/level_capacity.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"

namespace dist_proc {
namespace aggregation {
namespace internal {
namespace {

TEST(LevelCapacityTest, CapacitiesForK4096) {
  const std::vector<int32_t> expected = {4096, 2731, 1821, 1214, 810, 540, 360,
                                         240,  160,  107,  72,   48,  32,  22,
                                         15,   10,   7,    5,    3};
  for (size_t d = 0; d < expected.size(); ++d) {
    EXPECT_EQ(LevelCapacity(4096, static_cast<int>(d)), expected[d]) << d;
  }
  EXPECT_EQ(LevelCapacity(4096, 19), 0);  // ceil gives 2: no compactor
  EXPECT_EQ(LevelCapacity(3, 0), 3);
  EXPECT_EQ(LevelCapacity(3, 1), 0);
}

TEST(LevelCapacityTest, PowerMatchesPowClosely) {
  for (int d = 0; d < 200; ++d) {
    // The ratio is compared, not the difference: near depth 199 the power is about 1e-35, so any
    // tiny result would pass an absolute tolerance.
    const double want = std::pow(2.0 / 3.0, d);
    EXPECT_NEAR(TwoThirdsPower(d) / want, 1.0, 1e-13) << d;
  }
}

}  // namespace
}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc
