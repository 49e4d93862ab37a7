/*
 * Checks the gamma encoder and decoder against each other and against codes written out by hand.
 * The tests feed values or raw bits to a BitEncoder, take the bytes from Finish() and read them
 * back through a BitDecoder, whose input string has to stay alive meanwhile. Malformed and
 * truncated streams must make GetGamma() return false.
 */
#include "util/coding/bitcoding.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace util {
namespace {

// Bits of a stream, lowest first.
std::string BitsOf(const std::string& bytes, int n) {
  std::string bits;
  for (int i = 0; i < n; ++i) {
    // Stream bit i is bit i % 8 of byte i / 8, so i = 9 reads bit 1 of the second byte.
    bits += ((static_cast<unsigned char>(bytes[i / 8]) >> (i % 8)) & 1) ? '1' : '0';
  }
  return bits;
}

TEST(GammaTest, CodesMatchDefinition) {
  struct Case {
    uint32_t value;
    std::string bits;  // lowest first
  };
  // For 5, binary 101, n is 2: two ones, a zero, then the low bits 01 written lowest first as 10,
  // giving 11010.
  const Case cases[] = {
      {1, "0"}, {2, "100"}, {3, "101"}, {4, "11000"}, {5, "11010"}, {255, "111111101111111"},
  };
  for (const Case& c : cases) {
    BitEncoder enc;
    enc.PutGamma(c.value);
    // The count has to be read before Finish(), which empties the encoder.
    EXPECT_EQ(enc.bit_count(), c.bits.size());
    EXPECT_EQ(BitsOf(enc.Finish(), static_cast<int>(c.bits.size())), c.bits) << c.value;
    const uint32_t entry = GammaCodeTableEntry(c.value);
    EXPECT_EQ(entry >> 24, c.bits.size());
  }
}

TEST(GammaTest, RoundTripsAcrossWordBoundaries) {
  std::vector<uint32_t> values;
  for (uint32_t v = 1; v < 600; ++v) values.push_back(v);
  // 0x80000000 and 0xffffffff have n = 31, the longest codes a uint32_t can need, at 63 bits each.
  for (uint32_t v : {0x7fffffffu, 0x80000000u, 0xffffffffu, 65536u}) values.push_back(v);
  BitEncoder enc;
  for (uint32_t v : values) enc.PutGamma(v);
  const std::string bytes = enc.Finish();
  BitDecoder dec(bytes.data(), bytes.size());
  for (uint32_t v : values) {
    uint32_t out = 0;
    ASSERT_TRUE(dec.GetGamma(&out));
    EXPECT_EQ(out, v);
  }
}

TEST(GammaTest, RejectsTooManyLeadingOnesAndTruncation) {
  {
    // 32 one-bits, then a zero-bit.
    BitEncoder enc;
    // One more leading one-bit than the 31 that GetGamma() accepts.
    enc.PutBits(0xffffffff, 32);
    enc.PutBits(0, 1);
    const std::string bytes = enc.Finish();
    BitDecoder dec(bytes.data(), bytes.size());
    uint32_t v;
    EXPECT_FALSE(dec.GetGamma(&v));
  }
  {
    // 31 one-bits, a zero-bit and 31 further bits: 2^31 + those bits.
    BitEncoder enc;
    enc.PutBits(0x7fffffff, 31);
    enc.PutBits(0, 1);
    enc.PutBits(5, 31);
    const std::string bytes = enc.Finish();
    BitDecoder dec(bytes.data(), bytes.size());
    uint32_t v;
    ASSERT_TRUE(dec.GetGamma(&v));
    EXPECT_EQ(v, 0x80000005u);
  }
  {
    // Ones that run into the end of the data.
    const std::string bytes("\xff\xff", 2);
    BitDecoder dec(bytes.data(), bytes.size());
    uint32_t v;
    EXPECT_FALSE(dec.GetGamma(&v));
  }
  {
    // 1, 1, 0, 0, 0 is the code of 4; each zero padding bit after it decodes as 1.
    const std::string bytes("\x03", 1);
    // The byte holds the five bits of 4 and three zero bits, so the decoder cannot tell padding
    // from codes of 1; a reader has to know how many values to expect.
    BitDecoder dec(bytes.data(), bytes.size());
    uint32_t v;
    ASSERT_TRUE(dec.GetGamma(&v));
    EXPECT_EQ(v, 4u);
    EXPECT_TRUE(dec.GetGamma(&v));
    EXPECT_EQ(v, 1u);
  }
}

}  // namespace
}  // namespace util
