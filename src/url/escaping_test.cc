/*
 * Checks the escaping functions, the UTF-8 and UTF-16 readers beneath them, and two helpers for
 * raw URL text. The tests call the functions directly on small fixed buffers and compare the text
 * written. For the readers they also compare the position left behind, because the escaping loops
 * rely on it to find the next code point.
 */
#include "url/escaping.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "url/url_text.h"
#include "url/utf_conversion.h"

namespace url {
namespace {

// Uses the explicit length, so the comparison covers exactly what was written and needs no
// terminator in the buffer.
std::string Text(const CanonOutputT<char>& output) {
  return std::string(output.data(), output.length());
}

TEST(EscapingTest, Utf8EscapedCodePoints) {
  const struct {
    uint32_t code_point;
    const char* expected;
  } kCases[] = {
      {0x41, "%41"},         {0xE4, "%C3%A4"},
      {0x20AC, "%E2%82%AC"}, {0x1F600, "%F0%9F%98%80"},
      {0x110000, ""},
  };
  for (const auto& c : kCases) {
    // Four UTF-8 bytes at three characters each make 12, so the longest case fits.
    RawCanonOutput<16> output;
    AppendUtf8Escaped(c.code_point, &output);
    EXPECT_EQ(Text(output), c.expected) << std::hex << c.code_point;
  }
}

TEST(EscapingTest, ReadUtf8CodePointConsumesMaximalSubpart) {
  // `last_consumed` is the index of the last byte read, not of the next one, because callers
  // advance with their own loop increment. A malformed sequence consumes at least its first byte,
  // so such a loop always moves on.
  const struct {
    std::string bytes;
    uint32_t code_point;
    bool ok;
    int last_consumed;
  } kCases[] = {
      {"a", 'a', true, 0},
      {"\xC3\xA4", 0xE4, true, 1},
      {"\xF0\x9F\x98\x80", 0x1F600, true, 3},
      {"\xE2\x28\xA1", 0xFFFD, false, 0},  // Only E2; 28 is read next.
      {"\xF0\x9F\x98", 0xFFFD, false, 2},  // Truncated at the end.
      {"\xED\xA0\x80", 0xFFFD, false, 0},  // Encoded surrogate.
      {"\xEF\xB7\x90", 0xFFFD, false, 2},  // U+FDD0, a non-character.
      {"\xEF\xBF\xBE", 0xFFFD, false, 2},  // U+FFFE.
      {"\xC0\x80", 0xFFFD, false, 0},      // Overlong lead.
      {"\xC3", 0xFFFD, false, 0},          // Lead at the end.
      {"\xFF", 0xFFFD, false, 0},
  };
  for (const auto& c : kCases) {
    int pos = 0;
    uint32_t code_point = 0;
    EXPECT_EQ(ReadUtf8CodePoint(c.bytes.data(), &pos,
                                static_cast<int>(c.bytes.size()), &code_point),
              c.ok);
    EXPECT_EQ(code_point, c.code_point);
    EXPECT_EQ(pos, c.last_consumed);
  }
}

TEST(EscapingTest, ReadUtf16CodePoint) {
  const std::u16string pair = u"\U0001F600";
  int pos = 0;
  uint32_t code_point = 0;
  EXPECT_TRUE(ReadUtf16CodePoint(pair.data(), &pos, 2, &code_point));
  EXPECT_EQ(code_point, 0x1F600u);
  EXPECT_EQ(pos, 1);

  // A lead surrogate without its trail. Only that unit is consumed, so `pos` stays 0 and the 'a'
  // is left for the next read.
  const char16_t lone[] = {0xD83D, 'a'};
  pos = 0;
  EXPECT_FALSE(ReadUtf16CodePoint(lone, &pos, 2, &code_point));
  EXPECT_EQ(code_point, 0xFFFDu);
  EXPECT_EQ(pos, 0);
}

TEST(EscapingTest, ConvertUtf8ToUtf16ReplacesMalformedSequences) {
  RawCanonOutputW<8> good;
  EXPECT_TRUE(ConvertUtf8ToUtf16("a\xF0\x9F\x98\x80", 5, &good));
  EXPECT_EQ(std::u16string(good.data(), good.length()), u"a\U0001F600");

  RawCanonOutputW<8> bad;
  // The literal is split because a hexadecimal escape takes every hex digit that follows, and 'b'
  // is one. Conversion goes on after the bad byte, so the 'b' still appears behind U+FFFD.
  EXPECT_FALSE(
      ConvertUtf8ToUtf16("a\xFF"
                         "b",
                         3, &bad));
  EXPECT_EQ(std::u16string(bad.data(), bad.length()), u"a\uFFFDb");
}

TEST(EscapingTest, TypedStringEscapesOutsideItsClass) {
  RawCanonOutput<32> output;
  // One case of each kind: a space and a quote outside the class, a well-formed two-byte sequence,
  // and a byte that is never valid UTF-8 and comes out as the escaped U+FFFD.
  const std::string text = "a b'\xC3\xA4\xFF";
  AppendTypedString(text.data(), static_cast<int>(text.size()), kQueryChar,
                    &output);
  EXPECT_EQ(Text(output), "a%20b%27%C3%A4%EF%BF%BD");
}

TEST(EscapingTest, BrokenTextStaysReadable) {
  // '%', ':' and '@' are copied, since this escaping keeps a rejected text recognizable and does
  // not make it a valid component.
  const struct {
    std::string input;
    const char* expected;
  } kCases[] = {
      {"a b", "a%20b"},
      {"\x7F", "%7F"},
      {"\xFF", "%EF%BF%BD"},
      {"%:@\xC3\xA4", "%:@%C3%A4"},
  };
  for (const auto& c : kCases) {
    RawCanonOutput<32> output;
    AppendBrokenText(c.input.data(), 0, static_cast<int>(c.input.size()),
                     &output);
    EXPECT_EQ(Text(output), c.expected) << c.input;
  }
  // The last unit is a trail surrogate without a lead, so it is written as the escaped U+FFFD.
  const char16_t wide[] = {'a', 0xE4, 0xDC00};
  RawCanonOutput<32> output;
  AppendBrokenText(wide, 0, 3, &output);
  EXPECT_EQ(Text(output), "a%C3%A4%EF%BF%BD");
}

TEST(UrlTextTest, StripTabsAndNewlines) {
  const struct {
    std::string input;
    std::string expected;
    // True where the input itself must come back, not a copy in `buffer`. The rows show when tabs
    // are kept: only behind the exact lower-case prefix "data:".
    bool same_pointer;
  } kCases[] = {
      {"http://a/b", "http://a/b", true},
      {"h\tt\nt\rp:", "http:", false},
      {"data:a\tb", "data:a\tb", true},
      {"DATA:a\tb", "DATA:ab", false},
      {"data:\t", "data:\t", true},
      {"data\t", "data", false},  // Five bytes: not a data text.
  };
  for (const auto& c : kCases) {
    RawCanonOutput<16> buffer;
    // Starts out impossible, so the call has to set the length even when it returns the input
    // pointer.
    int length = -1;
    const char* result = StripTabsAndNewlines(
        c.input.data(), static_cast<int>(c.input.size()), &buffer, &length);
    EXPECT_EQ(std::string(result, length), c.expected);
    EXPECT_EQ(result == c.input.data(), c.same_pointer) << c.input;
  }
}

// Only the first text is folded; the second must already be in lower case, or nothing with letters
// matches it.
TEST(UrlTextTest, AsciiLowerEqualsFoldsOnlyTheText) {
  EXPECT_TRUE(AsciiLowerEquals("FiLe", 4, "file", 4));
  EXPECT_FALSE(AsciiLowerEquals("file", 4, "FILE", 4));
  EXPECT_FALSE(AsciiLowerEquals("files", 5, "file", 4));
  EXPECT_TRUE(AsciiLowerEquals("", 0, "", 0));
}

}  // namespace
}  // namespace url
