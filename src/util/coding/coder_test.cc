/*
 * Checks that Encoder lays out its writes back to back, in a caller's buffer and in its own, and
 * that a write without room ends the process.
 */
#include "util/coding/coder.h"

#include <string>

#include "gtest/gtest.h"

namespace util {
namespace {

TEST(EncoderTest, WritesIntoCallerBuffer) {
  char buf[16];
  Encoder e(buf, sizeof(buf));
  e.PutVarint64(300);
  e.PutVarint32(0xffffffff);
  e.PutBytes("ab");
  EXPECT_EQ(e.base(), buf);
  // The literal is split because "\x0fab" would be read as one long hex escape.
  EXPECT_EQ(std::string(e.base(), e.length()), "\xac\x02\xff\xff\xff\xff\x0f" "ab");
  EXPECT_EQ(e.avail(), sizeof(buf) - 9);
}

TEST(EncoderTest, OwnedBufferFillsExactly) {
  Encoder e(3);
  e.PutVarint64(300);
  e.PutBytes("x");
  EXPECT_EQ(e.avail(), 0u);
  EXPECT_EQ(std::string(e.base(), e.length()), "\xac\x02x");
}

TEST(EncoderDeathTest, RefusesWritePastEnd) {
  EXPECT_DEATH(
      {
        Encoder e(1);
        e.PutVarint64(300);
      },
      "");
}

}  // namespace
}  // namespace util
