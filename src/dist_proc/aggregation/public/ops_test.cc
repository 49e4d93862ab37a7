/*
 * Checks the int64 ops: encoded sizes and round trips, rejection of a cut-off varint, arithmetic
 * that wraps at the limits, and the type id and hash.
 */
#include "dist_proc/aggregation/public/ops.h"

#include <cstdint>
#include <limits>
#include <string>

#include "dist_proc/aggregation/public/hash_bytes.h"
#include "gtest/gtest.h"

namespace dist_proc {
namespace aggregation {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(DefaultOpsTest, ValueBytesRoundTrip) {
  const DefaultOps<int64_t> ops;
  struct Case {
    int64_t value;
    size_t size;
  };
  // A varint byte carries seven bits: 300 needs nine bits and so two bytes, kMax needs 63 and so
  // nine, and negative values use bit 63 and need ten.
  for (const Case& c : {Case{0, 1}, Case{300, 2}, Case{-1, 10}, Case{kMin, 10},
                        Case{kMax, 9}}) {
    std::string bytes;
    ops.AppendToString(c.value, &bytes);
    EXPECT_EQ(bytes.size(), c.size) << c.value;
    int64_t out = 0;
    EXPECT_EQ(ops.DecodeFromBytes(absl::MakeConstSpan(bytes.data(), bytes.size()), &out),
              static_cast<int>(c.size));
    EXPECT_EQ(out, c.value);
  }
  int64_t out = 7;
  // Both bytes have the continuation bit set, so the varint never ends. The 7 in out shows that a
  // failed decode writes nothing.
  const std::string truncated("\x80\x80", 2);
  EXPECT_EQ(ops.DecodeFromBytes(absl::MakeConstSpan(truncated.data(), truncated.size()), &out), -1);
  EXPECT_EQ(out, 7);
}

TEST(DefaultOpsTest, ArithmeticWrapsAndTypeIsInt64) {
  const DefaultOps<int64_t> ops;
  int64_t out;
  ops.Sum(kMax, 1, &out);
  EXPECT_EQ(out, kMin);
  ops.Difference(1, kMin, &out);  // kMin - 1
  EXPECT_EQ(out, kMax);
  int64_t acc = kMax;
  // Adds 6 to kMax: the first unit wraps to kMin and the other five give kMin + 5.
  ops.AddScaled(2, 3, &acc);
  EXPECT_EQ(acc, kMin + 5);
  ops.SubtractFrom(6, &acc);
  EXPECT_EQ(acc, kMax);
  int64_t v = kMax;
  // Doubling 2^63 - 1 gives 2^64 - 2, which reads as -2 in 64 signed bits.
  ops.Scale(2, &v);
  EXPECT_EQ(v, -2);
  EXPECT_TRUE(ops.LessThan(-1, 0));
  EXPECT_FALSE(ops.LessThan(0, 0));
  int32_t id = 0;
  ops.GetValueTypeId(&id);
  // Comparing with a literal makes the test fail if the enum is ever renumbered.
  EXPECT_EQ(id, 4);
  EXPECT_EQ(ops.SizeOf(), 8);
  const int64_t x = 0x0102030405060708;
  EXPECT_EQ(ops.Hash(x), HashBytes64(&x, 8));  // little-endian host
}

}  // namespace
}  // namespace aggregation
}  // namespace dist_proc
