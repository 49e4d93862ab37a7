/*
 * Table-driven checks of EscapeString and SplitString, each failure printing the input that caused
 * it.
 */
#include <string>
#include <vector>

#include "ferrun/base/escape_string.h"
#include "ferrun/base/split_string.h"
#include "gtest/gtest.h"

namespace ferrun {
namespace base {
namespace {

// Byte 1 and an embedded zero have no short escape here and pass through unchanged. The explicit
// length 5 keeps the zero and the x after it.
TEST(EscapeStringTest, EscapesControlsQuotesAndBackslash) {
  const struct {
    std::string in;
    std::string out;
  } kCases[] = {
      {"plain", "plain"},
      {"a\tb\"c\\d\x01", "a\\tb\\\"c\\\\d\x01"},
      {"\a\b\n\v\f\r'", "\\a\\b\\n\\v\\f\\r\\'"},
      {std::string("nul\0x", 5), std::string("nul\0x", 5)},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(EscapeString(c.in), c.out) << c.in;
}

// Leading, trailing and doubled delimiters add no piece, so "///" gives an empty list.
TEST(SplitStringTest, KeepsOnlyNonEmptyPieces) {
  const struct {
    std::string in;
    std::string delimiters;
    std::vector<std::string> out;
  } kCases[] = {
      {"/ferrun//net/", "/", {"ferrun", "net"}},
      {"", "/", {}},
      {"///", "/", {}},
      {"solo", "/", {"solo"}},
      {"a,b;c", ",;", {"a", "b", "c"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(SplitString(c.in, c.delimiters), c.out) << c.in;
}

}  // namespace
}  // namespace base
}  // namespace ferrun
