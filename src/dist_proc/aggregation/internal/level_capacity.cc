// dist_proc/aggregation/internal/level_capacity.cc

#include "dist_proc/aggregation/internal/level_capacity.h"

#include <cmath>

namespace dist_proc {
namespace aggregation {
namespace internal {
namespace {

constexpr double kTwoThirds = 0.6666666666666666;     // (2/3)^1
constexpr double kTwoThirdsSq = 0.4444444444444444;   // (2/3)^2
constexpr double kTwoThirdsCube = 0.2962962962962963; // (2/3)^3
constexpr double kTwoThirds4 = 0.19753086419753085;   // (2/3)^4
constexpr double kTwoThirds8 = 0.039018442310623375;  // (2/3)^8

}  // namespace

double TwoThirdsPower(int depth) {
  // The bits of the depth pick the factors: 13 = 8 + 4 + 1 multiplies three table entries.
  if (depth <= 15) {
    double r = (depth & 1) ? kTwoThirds : 1.0;
    if (depth & 2) r *= kTwoThirdsSq;
    if (depth & 4) r *= kTwoThirds4;
    if (depth & 8) r *= kTwoThirds8;
    return r;
  }
  int bit = 31;
  while (((depth >> bit) & 1) == 0) --bit;
  double r;
  // The leading one or two bits choose the starting power; each lower bit then squares it, and a
  // set bit adds one more factor. For depth 19, binary 10011, the exponent runs 1, 2, 4, 9, 19.
  if (bit % 2 == 0) {
    r = kTwoThirds;
    --bit;
  } else {
    r = ((depth >> (bit - 1)) & 1) ? kTwoThirdsCube : kTwoThirdsSq;
    bit -= 2;
  }
  for (; bit >= 0; --bit) {
    r *= r;
    if ((depth >> bit) & 1) r *= kTwoThirds;
  }
  return r;
}

int32_t LevelCapacity(int32_t k, int depth) {
  const int32_t c = static_cast<int32_t>(std::ceil(k * TwoThirdsPower(depth)));
  // For k = 4096, depth 18 still gives 3, but depth 19 gives 2 and so returns 0.
  return c < kMinCompactorCapacity ? 0 : c;
}

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc
