/*
 * Checks the UTF-8 and UTF-16 conversions against tables of input and expected output, then the
 * code-point writers and the byte reader directly. The tables pin how many U+FFFD an ill-formed
 * run yields and where decoding resumes. The last test feeds written code points through both
 * conversions and back.
 */
#include "mini_sorrelite/base/utf_string_conversions.h"

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// Owning strings, not pointers, let the last case keep its embedded NUL through an explicit length
// of 3.
struct Utf8Case {
  std::string utf8;
  std::u16string utf16;
};

TEST(UtfStringConversionsTest, Utf8ToUtf16ReplacesEachMaximalIllFormedPart) {
  // F4 accepts a second byte only up to 8F, so in F4 90 80 80 the lead fails alone and the three
  // leftover continuation bytes fail one by one: four replacements. E2 82 is a valid beginning, so
  // it gives one.
  const Utf8Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\xE2\x82\xAC", u"\u20ac"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},            // Overlong NUL.
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // Encoded surrogate.
      {"\xE2\x82", u"\uFFFD"},                  // Truncated at the end.
      {"\xE2\x82"
       "A",
       u"\uFFFD"
       "A"},  // Truncated, then resumes.
      {"\xF0\x9F\x98"
       "A",
       u"\uFFFD"
       "A"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // Above U+10FFFF.
      {"\xE0\x9F\x80", u"\uFFFD\uFFFD\uFFFD"},            // Overlong three-byte form.
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"\x80"
       "a\xFF",
       u"\uFFFD"
       "a\uFFFD"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << "input size " << c.utf8.size();
    EXPECT_EQ(Utf8ToWide(c.utf8), std::wstring(c.utf16.begin(), c.utf16.end()));
  }
}

TEST(UtfStringConversionsTest, WideToUtf8ReplacesLoneSurrogates) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  };
  // A lone lead consumes just itself: in D83D D83D DE00 the second lead still pairs with DE00.
  const Case cases[] = {
      {L"", ""},
      {L"abc", "abc"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{0xDC00, L'A'},
       "\xEF\xBF\xBD"
       "A"},  // Lone trail.
      {{0xD83D, L'A'},
       "\xEF\xBF\xBD"
       "A"},                              // Lead without trail.
      {{L'A', 0xD83D}, "A\xEF\xBF\xBD"},  // Lead at the end.
      {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << "input size " << c.wide.size();
  }
}

TEST(UtfStringConversionsTest, CodePointWritersReportUnits) {
  std::string utf8;
  std::u16string utf16;
  EXPECT_EQ(WriteCodePoint(0x1F600, &utf8), 4u);
  EXPECT_EQ(WriteCodePoint(0x1F600, &utf16), 2u);
  EXPECT_EQ(utf8, "\xF0\x9F\x98\x80");
  // 0x1F600 - 0x10000 = 0xF600; its high ten bits, 0x3D, give D83D and its low ten, 0x200, give
  // DE00.
  EXPECT_EQ(utf16, (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(WriteCodePoint(u'A', &utf16), 1u);
}

TEST(UtfStringConversionsTest, ReadCodePointAdvancesPastConsumedBytes) {
  const std::string text =
      "\xE2\x82"
      "A";
  size_t index = 0;
  uint32_t code_point = 0;
  EXPECT_FALSE(ReadCodePoint(text.data(), text.size(), &index, &code_point));
  // The failed read stops before 'A', so the next one starts on it.
  EXPECT_EQ(index, 2u);
  EXPECT_TRUE(ReadCodePoint(text.data(), text.size(), &index, &code_point));
  EXPECT_EQ(code_point, uint32_t{'A'});
  EXPECT_EQ(index, 3u);
}

TEST(UtfStringConversionsTest, RoundTripsEveryPlane) {
  std::wstring wide;
  for (uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0xFFFDu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
    WriteCodePoint(cp, &wide);
  }
  EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
}

}  // namespace
}  // namespace base
