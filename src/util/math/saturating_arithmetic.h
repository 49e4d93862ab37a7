// util/math/saturating_arithmetic.h
//
// Signed 64-bit addition and subtraction that stop at the int64 limits
// instead of overflowing. Counters and sums that callers can drive to any
// value (counter steps, merged counts, clock differences) use them, so a
// total past the range reads as the nearest limit rather than a wrapped
// number, and no signed overflow ever happens.
//
//   util::SaturatingAdd(INT64_MAX, 1);   // INT64_MAX
//   util::SaturatingAdd(INT64_MIN, -1);  // INT64_MIN
//   util::SaturatingSub(0, INT64_MIN);   // INT64_MAX

#ifndef UTIL_MATH_SATURATING_ARITHMETIC_H_
#define UTIL_MATH_SATURATING_ARITHMETIC_H_

#include <cstdint>
#include <limits>

namespace util {

// a + b, or the int64 limit on the side the exact sum lies beyond.
constexpr int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Only operands of one sign overflow, and then towards that sign.
  return b > 0 ? std::numeric_limits<int64_t>::max()
               : std::numeric_limits<int64_t>::min();
}

// a - b, or the int64 limit on the side the exact difference lies beyond.
constexpr int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<int64_t>::max()
               : std::numeric_limits<int64_t>::min();
}

}  // namespace util

#endif  // UTIL_MATH_SATURATING_ARITHMETIC_H_
