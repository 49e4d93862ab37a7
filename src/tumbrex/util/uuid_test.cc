/*
 * Pins down the two forms of a UUID, raw memory and text, and the conversions between them. Most
 * cases start from one array of counting bytes and its expected text, so a swapped or misplaced
 * field shows up as a difference. Others check that rejected text leaves the old value in place,
 * that generated values carry the version and variant bits and survive a round trip through text,
 * and that equality reaches the last byte.
 */
#include "tumbrex/util/uuid.h"

#include <cstring>
#include <set>
#include <string>

#include "gtest/gtest.h"

namespace tumbrex {
namespace {

// Copies the bytes straight over the fields, so the tests depend on the little-endian memory form
// and not on any parsing.
UUID FromBytes(const unsigned char (&bytes)[16]) {
  UUID uuid;
  memcpy(&uuid, bytes, sizeof(uuid));
  return uuid;
}

// Every byte differs, so the text shows where each one went: the first three groups are reversed
// by byte order, the last two are not.
constexpr unsigned char kCountingBytes[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                              0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
constexpr char kCountingText[] = "03020100-0504-0706-0809-0a0b0c0d0e0f";

TEST(UUIDTest, TextFormOfKnownBytes) {
  EXPECT_EQ(FromBytes(kCountingBytes).ToString(), kCountingText);
  EXPECT_EQ(FromBytes(kCountingBytes).ToWideString(), L"03020100-0504-0706-0809-0a0b0c0d0e0f");
  EXPECT_EQ(UUID().ToString(), "00000000-0000-0000-0000-000000000000");
  // With all bits set, each field must print at its full width and without sign extension.
  unsigned char high[16];
  memset(high, 0xff, sizeof(high));
  EXPECT_EQ(FromBytes(high).ToString(), "ffffffff-ffff-ffff-ffff-ffffffffffff");
}

TEST(UUIDTest, ParsesBothLetterCases) {
  for (const wchar_t* text :
       {L"03020100-0504-0706-0809-0a0b0c0d0e0f", L"03020100-0504-0706-0809-0A0B0C0D0E0F"}) {
    UUID uuid;
    ASSERT_TRUE(uuid.ParseText(text));
    // The raw comparison checks the stored bytes independently of operator==, which the next line
    // uses.
    EXPECT_EQ(memcmp(&uuid, kCountingBytes, 16), 0);
    EXPECT_EQ(uuid, FromBytes(kCountingBytes));
  }
}

TEST(UUIDTest, RejectsBadTextAndKeepsTheValue) {
  // Apart from the empty text, each entry departs from the valid form in one respect, such as
  // length, separators or a character that is not a digit.
  const wchar_t* const cases[] = {
      L"03020100-0504-0706-0809-0a0b0c0d0e0",    // 35 characters.
      L"03020100-0504-0706-0809-0a0b0c0d0e0f0",  // 37 characters.
      L"0302g100-0504-0706-0809-0a0b0c0d0e0f",   // A g in the first group.
      L"03020100+0504+0706+0809+0a0b0c0d0e0f",   // Other separators.
      L"03020100-0504-0706-0809-0a0b0c0d0e0g",   // Last field ends early.
      L" 3020100-0504-0706-0809-0a0b0c0d0e0f",   // What sscanf alone would take.
      L"+3020100-0504-0706-0809-0a0b0c0d0e0f",
      L"0x020100-0504-0706-0809-0a0b0c0d0e0f",
      L"03020100-0504-0706-0809-0a0b0c0d0e\u00e9",  // 36 bytes as UTF-8.
      L"",
  };
  for (const wchar_t* text : cases) {
    // Starts from a non-zero value, so a parse that cleared or partly filled the fields before
    // failing would be noticed.
    UUID uuid = FromBytes(kCountingBytes);
    EXPECT_FALSE(uuid.ParseText(text)) << std::wstring(text).size();
    EXPECT_EQ(uuid, FromBytes(kCountingBytes));
  }
}

TEST(UUIDTest, GeneratedUuidsAreVersion4WithTheRfcVariant) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    UUID uuid;
    ASSERT_TRUE(uuid.GenerateRandom());
    const std::string text = uuid.ToString();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 is the first digit of the third group, which holds the version.
    EXPECT_EQ(text[14], '4') << text;
    // Index 19 is the first digit of the fourth group. Its top two bits are fixed at binary 10 and
    // the other two are random, which leaves 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    UUID parsed;
    ASSERT_TRUE(parsed.ParseText(uuid.ToWideString()));
    EXPECT_EQ(parsed, uuid);
    seen.insert(text);
  }
  // With 122 random bits in each value, a repeat among 100 would point to a broken source rather
  // than to chance.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(UUIDTest, EqualityComparesAllBytes) {
  UUID a = FromBytes(kCountingBytes);
  UUID b = a;
  EXPECT_EQ(a, b);
  // Changes one bit of the very last byte, 0x0f to 0x0e, which a comparison that stopped short
  // would miss.
  b.node[5] ^= 1;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tumbrex
