/*
 * Checks how the canonicalizer's output buffers grow, keep their contents and report overflow. The
 * first tests push text through growing buffers, one over a std::string and one that starts in a
 * small inline array, and compare what is held afterwards. The last two use an 8-byte buffer that
 * ignores requests to grow, so a write that finds no room shows up in the overflow flag and, one
 * level up, as a failed CanonicalizeUrl().
 */
#include "url/canon_output.h"

#include <string>

#include "gtest/gtest.h"
#include "url/url_canonicalizer.h"

namespace url {
namespace {

// An output whose buffer can never grow, to make overflow visible.
class FixedCanonOutput : public CanonOutputT<char> {
 public:
  FixedCanonOutput() {
    buffer_ = storage_;
    capacity_ = sizeof(storage_);
  }
  void SetCapacity(int n) override {}

 private:
  char storage_[8];
};

TEST(StdStringCanonOutputTest, GrowsFromEmptyToThirtyTwoAndFinishesToLength) {
  std::string text;
  StdStringCanonOutput output(&text);
  output.push_back('a');
  EXPECT_EQ(output.capacity(), 32);
  // Until Finish() the string's size is the whole buffer, not the text written; Finish() cuts it
  // from 32 to 1.
  EXPECT_EQ(text.size(), 32u);
  output.Finish();
  EXPECT_EQ(text, "a");
}

TEST(StdStringCanonOutputTest, AppendsAfterExistingContents) {
  std::string text = "ab";
  StdStringCanonOutput output(&text);
  output.Append("cde", 3);
  output.Finish();
  EXPECT_EQ(text, "abcde");
}

TEST(RawCanonOutputTest, KeepsContentsWhenMovingToHeap) {
  RawCanonOutput<4> output;
  const std::string input = "0123456789abcdefghij";
  for (char c : input) output.push_back(c);
  EXPECT_EQ(std::string(output.data(), output.length()), input);
  EXPECT_EQ(output.capacity(), 32);  // 4 -> 8 -> 16 -> 32.
  EXPECT_FALSE(output.has_overflowed());
}

TEST(RawCanonOutputTest, SetCapacityBelowLengthKeepsPrefix) {
  RawCanonOutputW<2> output;
  const char16_t units[] = u"abcdef";
  output.Append(units, 6);
  output.SetCapacity(3);
  EXPECT_EQ(output.length(), 3);
  EXPECT_EQ(std::u16string(output.data(), 3), u"abc");
}

TEST(CanonOutputTest, UnitsThatCannotBeStoredMarkOverflow) {
  FixedCanonOutput output;
  output.Append("12345678", 8);
  EXPECT_FALSE(output.has_overflowed());
  // A full buffer has not overflowed yet: only the ninth byte sets the flag, and the length stays
  // at 8.
  output.push_back('9');
  EXPECT_TRUE(output.has_overflowed());
  EXPECT_EQ(output.length(), 8);
}

TEST(CanonOutputTest, UrlThatDoesNotFitIsInvalidNotTruncated) {
  FixedCanonOutput output;
  UrlLayout layout;
  const std::string text = "http://host/long/path";
  EXPECT_FALSE(CanonicalizeUrl(text.data(), static_cast<int>(text.size()),
                               &output, &layout));
  EXPECT_TRUE(output.has_overflowed());
}

}  // namespace
}  // namespace url
