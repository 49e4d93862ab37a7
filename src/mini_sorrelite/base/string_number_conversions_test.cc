/*
 * Runs ParseSize over a table of texts and checks both the return value and the number stored,
 * which is defined for failures too.
 */
#include "mini_sorrelite/base/string_number_conversions.h"

#include <limits>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(ParseSizeTest, Cases) {
  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  struct Case {
    const char* text;
    bool ok;
    size_t value;
  };
  // The rows around 18446744073709551615 assume a 64-bit size_t.
  const Case cases[] = {
      {"0", true, 0},
      {"12", true, 12},
      {"+7", true, 7},
      {"18446744073709551615", true, kMax},
      {"18446744073709551616", false, kMax},
      {"99999999999999999999", false, kMax},
      {" 12", false, 12},
      {"\t12", false, 12},
      {"12a", false, 12},
      {"12 ", false, 12},
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"a", false, 0},
      {"-5", false, 0},
      {"++1", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects 99, so a ParseSize that left `value` unwritten would be noticed.
    size_t value = 99;
    EXPECT_EQ(ParseSize(c.text, &value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace base
