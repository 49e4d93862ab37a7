/*
 * Checks that each insertion appends to the caller's string at once and that the text outlives the
 * stream.
 */
#include "strings/ostringstream.h"

#include <iomanip>
#include <string>

#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(OStringStreamTest, EveryWriteReachesTheStringAtOnce) {
  std::string s = "x=";
  {
    OStringStream out(&s);
    out << 42;
    EXPECT_EQ(s, "x=42");
    // setw(4) pads "ab" to four characters.
    out << ' ' << std::hex << 255 << std::setw(4) << "ab";
    EXPECT_EQ(s, "x=42 ff  ab");
    out.put('!');
    EXPECT_EQ(s, "x=42 ff  ab!");
    EXPECT_TRUE(out.good());
  }
  EXPECT_EQ(s, "x=42 ff  ab!");
}

}  // namespace
}  // namespace strings
