/*
 * Checks varint encoding against literal bytes, then parsing by round trip and by malformed input.
 * The length that Length64() predicts is compared with both the bytes written and the bytes
 * consumed, since callers size buffers by it.
 */
#include "util/coding/varint.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace util {
namespace {

std::string Encoded64(uint64_t v) {
  std::string s;
  Varint::Append64(&s, v);
  return s;
}

TEST(VarintTest, EncodesMinimalBytes) {
  struct Case {
    uint64_t value;
    std::string bytes;
  };
  // Zero needs the explicit length, because a string built from a plain literal would stop at the
  // null byte. 127 and 128 sit on either side of the step from one byte to two.
  const Case cases[] = {
      {0, std::string("\x00", 1)},
      {1, "\x01"},
      {127, "\x7f"},
      {128, "\x80\x01"},
      {300, "\xac\x02"},
      {~uint64_t{0}, "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"},
      {uint64_t{1} << 63, "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encoded64(c.value), c.bytes) << c.value;
    EXPECT_EQ(Varint::Length64(c.value), static_cast<int>(c.bytes.size()));
  }
  char buf[Varint::kMax32];
  char* end = Varint::Encode32(buf, 0xffffffff);
  // 32 one-bits split into four groups of 7 and a last group of 4, hence the final 0x0f.
  EXPECT_EQ(std::string(buf, end), "\xff\xff\xff\xff\x0f");
}

TEST(VarintTest, ParseRoundTripsAndRejectsBadInput) {
  for (uint64_t v : {uint64_t{0}, uint64_t{1}, uint64_t{300},
                     uint64_t{0x123456789abcdef}, ~uint64_t{0}}) {
    // Both with exactly the varint's bytes and with slack after it.
    for (const std::string& bytes : {Encoded64(v), Encoded64(v) + "\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05"}) {
      uint64_t out = 0;
      const char* end = Varint::Parse64WithLimit(bytes.data(), bytes.data() + bytes.size(), &out);
      ASSERT_NE(end, nullptr) << v;
      EXPECT_EQ(out, v);
      // With slack after the varint, this shows that parsing stops at the varint's own last byte
      // and not at the limit.
      EXPECT_EQ(end - bytes.data(), Varint::Length64(v));
    }
  }

  // Each entry fails at a different point: no byte at all, the limit reached after a continued
  // byte, or a tenth byte above 1.
  const std::string bad[] = {
      "",
      "\x80\x80",                                      // truncated
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02",      // tenth byte too large
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x81\x01",  // continuation on tenth
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff",          // nine bytes, all continued
  };
  for (const std::string& bytes : bad) {
    // A value no parse here should store, so that a write on failure would show.
    uint64_t out = 42;
    EXPECT_EQ(Varint::Parse64WithLimit(bytes.data(), bytes.data() + bytes.size(), &out), nullptr);
    EXPECT_EQ(out, 42u);
  }
}

TEST(VarintTest, Parse32LimitsLengthAndFifthByte) {
  struct Case {
    std::string bytes;
    bool ok;
    uint32_t value;
  };
  // 0x0f is the largest fifth byte, completing 0xffffffff. 0x10 would set bit 32, and 0x8f asks
  // for a sixth byte; both exceed 0x0f and are refused.
  const Case cases[] = {
      {"\xff\xff\xff\xff\x0f", true, 0xffffffff},
      {"\xff\xff\xff\xff\x10", false, 0},
      {"\xff\xff\xff\xff\x8f\x00", false, 0},
      {"\x80\x01", true, 128},
      {"\x80", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t out = 0;
    const char* end = Varint::Parse32WithLimit(c.bytes.data(), c.bytes.data() + c.bytes.size(), &out);
    EXPECT_EQ(end != nullptr, c.ok) << testing::PrintToString(c.bytes);
    if (c.ok) {
      EXPECT_EQ(out, c.value);
    }
  }
}

}  // namespace
}  // namespace util
