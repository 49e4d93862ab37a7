/*
 * Checks the strict conversions with pairs that must convert both ways and with ill-formed texts
 * that must be refused, including the "[failed]" form for log lines.
 */
#include "pellan/games/tarnwick/crash_report/text_conversions.h"

#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

TEST(TextConversionsTest, ConvertsWellFormedTextBothWays) {
  // The last pair gives explicit lengths because a plain literal would end at its embedded NUL.
  const std::vector<std::pair<std::string, std::wstring>> cases = {
      {"", L""},
      {"ascii", L"ascii"},
      {"\xc3\xa4\xe2\x82\xac", L"\u00e4\u20ac"},
      // Above U+FFFF: a surrogate pair.
      {"\xf0\x9f\x98\x80", std::wstring{wchar_t{0xD83D}, wchar_t{0xDE00}}},
      {"\xf4\x8f\xbf\xbf", std::wstring{wchar_t{0xDBFF}, wchar_t{0xDFFF}}},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& [utf8, wide] : cases) {
    EXPECT_EQ(Utf8ToWideOptional(utf8), wide);
    EXPECT_EQ(WideToUtf8Optional(wide), utf8);
  }
}

TEST(TextConversionsTest, RefusesIllFormedText) {
  // In order: an impossible byte, a truncated sequence, an overlong slash, the encoded surrogate
  // U+D800, a value above U+10FFFF and a stray continuation byte.
  for (const char* utf8 : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                           "ok\x80"}) {
    EXPECT_EQ(Utf8ToWideOptional(utf8), std::nullopt) << utf8;
  }
  // A high surrogate alone, a low one alone, and both in the wrong order.
  for (const std::wstring& wide :
       {std::wstring(1, wchar_t{0xD800}), std::wstring(1, wchar_t{0xDC00}),
        std::wstring{L'a', wchar_t{0xDC00}, wchar_t{0xD800}}}) {
    EXPECT_EQ(WideToUtf8Optional(wide), std::nullopt);
    EXPECT_EQ(WideToUtf8OrFailed(wide), "[failed]");
  }
  EXPECT_EQ(WideToUtf8OrFailed(L"C:\\db"), "C:\\db");
}

}  // namespace
}  // namespace crash_reporter
