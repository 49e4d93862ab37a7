/*
 * Checks the level codecs against fixed bytes, by round trips and with malformed input. The
 * packed, diff-encoded and delta run-length forms are encoded and decoded again, while the
 * non-packable form, which has no encoder, is only decoded from hand-built elements. Error cases
 * compare the full message, so a change of wording or position in the decoder fails here. Output
 * vectors are often filled beforehand to show that a failed decode clears them.
 */
#include "dist_proc/aggregation/internal/kll_level_codecs.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace dist_proc {
namespace aggregation {
namespace internal {
namespace {

using Values = std::vector<int64_t>;
// Turns off both limits of DecodeDeltaRunLength, and also exercises its room check at the int64
// maximum.
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

std::string RunLength(const Values& values) {
  std::string out;
  EXPECT_TRUE(EncodeDeltaRunLength(values, &out).ok());
  return out;
}

TEST(KllLevelCodecsTest, WorkedEncodings) {
  std::string out;
  EncodePacked({1, 300, -1}, &out);
  // 300 is 44 + 2 * 128, hence ac 02. A negative value has its top bit set as uint64 and takes ten
  // bytes.
  EXPECT_EQ(out, std::string("\x01\xac\x02\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"));
  EncodeDiffEncodedPacked({5, 7, 7, 300}, &out);
  // The explicit length is needed because the bytes hold a zero, which would end a C string. The
  // differences are 2, 0 and 293, the last being 37 + 2 * 128.
  EXPECT_EQ(out, std::string("\x05\x02\x00\xa5\x02", 5));
  EXPECT_EQ(RunLength({5, 5, 5}), std::string("\x05\x00\x02", 3));
  // 1, then run (2 x1): delta 1 same length -> tag 2; then (3 x3): delta 1,
  // change +2 -> tag 1 code zigzag(2) << 2 | 1 = 17; then (10 x3): tag 2.
  EXPECT_EQ(RunLength({1, 2, 3, 3, 3, 10, 10, 10}),
            std::string("\x01\x06\x11\x1e", 4));
  EXPECT_EQ(RunLength({}), "");
  EXPECT_EQ(RunLength({-7}), std::string("\xf9\xff\xff\xff\xff\xff\xff\xff\xff\x01"));
}

TEST(KllLevelCodecsTest, EveryEncodingRoundTrips) {
  // The level from the smallest to the largest int64 needs wrapping differences and is too wide
  // for the run-length form; the others fit all three.
  const std::vector<Values> levels = {
      {},
      {42},
      {-5, -5, 0, 0, 0, 1, 2, 2, 9, 1000000},
      {std::numeric_limits<int64_t>::min(), -1, 0, std::numeric_limits<int64_t>::max()},
      {1, 1, 1, 1, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4},
  };
  for (const Values& level : levels) {
    std::string bytes;
    Values out;
    EncodePacked(level, &bytes);
    ASSERT_TRUE(DecodePacked(bytes, &out));
    EXPECT_EQ(out, level);
    EncodeDiffEncodedPacked(level, &bytes);
    ASSERT_TRUE(DecodeDiffEncodedPacked(bytes, &out));
    EXPECT_EQ(out, level);
    // Same bound as in the encoder: a range below 2^62 is accepted, anything wider must fail.
    if (level.size() < 2 || static_cast<uint64_t>(level.back()) -
                                    static_cast<uint64_t>(level.front()) <
                                (uint64_t{1} << 62)) {
      bytes = RunLength(level);
      ASSERT_TRUE(DecodeDeltaRunLength(bytes, &out, kNoLimit, kNoLimit).ok());
      EXPECT_EQ(out, level);
    } else {
      EXPECT_EQ(EncodeDeltaRunLength(level, &bytes).message(),
                "too-large range is unsupported");
    }
  }
  // Packed bytes read as differences give other values.
  std::string bytes;
  Values out;
  // Summing 3, 4, 5 gives 3, 7, 12: the bytes do not tell which packed form they are in, so the
  // caller must know.
  EncodePacked({3, 4, 5}, &bytes);
  ASSERT_TRUE(DecodeDiffEncodedPacked(bytes, &out));
  EXPECT_NE(out, (Values{3, 4, 5}));
}

TEST(KllLevelCodecsTest, RunLengthDecoderErrors) {
  struct Case {
    std::string bytes;
    int64_t max_run_length;
    int64_t max_items;
    std::string message;
  };
  // Each input but the first starts with a valid first value, so the fault lies in a later unit.
  // In the tag-1 case the varint is 2^34 + 1, leaving 2^32 after the shift, one more than 32 bits
  // hold. Length code 1 means -1, giving length 0, and code 0x10 means +8, giving length 9.
  const Case cases[] = {
      {std::string("\x80", 1), kNoLimit, kNoLimit, "invalid varint64"},
      {std::string("\x05\x80", 2), kNoLimit, kNoLimit, "invalid varint64"},
      {std::string("\x05\x00\xff\xff\xff\xff\x1f", 7), kNoLimit, kNoLimit, "invalid varint32"},
      {std::string("\x05\x03", 2), kNoLimit, kNoLimit,
       "unrecognized code unit with tag=3 at position 1"},
      {std::string("\x05\x81\x80\x80\x80\x40", 6), kNoLimit, kNoLimit,
       "value 4294967296 is out of bounds (position=1);  tag=1"},
      {std::string("\x05\x00\x01", 3), kNoLimit, kNoLimit, "invalid length=0 at position=1"},
      {std::string("\x05\x00\x10", 3), 8, kNoLimit, "invalid length=9 at position=1"},
      // Within the run limit, but more values than the state counts.
      {std::string("\x05\x00\x10", 3), 100, 5, "invalid length=9 at position=1"},
      // 0x7fffffffffffffff + 1 wraps below the last value.
      {std::string("\xff\xff\xff\xff\xff\xff\xff\xff\x7f\x06", 10), kNoLimit, kNoLimit,
       "elements not sorted starting from position=9"},
  };
  for (const Case& c : cases) {
    Values out = {99};
    absl::Status status = DecodeDeltaRunLength(c.bytes, &out, c.max_run_length, c.max_items);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.message;
    EXPECT_EQ(status.message(), c.message);
    EXPECT_TRUE(out.empty());
  }
}

TEST(KllLevelCodecsTest, PackedDecodersRejectMalformedBytes) {
  Values out = {1};
  // The second varint promises another byte that is not there; the value 1 decoded before it must
  // be dropped too.
  EXPECT_FALSE(DecodePacked(std::string("\x01\x80", 2), &out));
  EXPECT_TRUE(out.empty());
  // Nine bytes carry 63 bits, so the tenth may only add bit 63; here it sets bit 64.
  EXPECT_FALSE(DecodeDiffEncodedPacked(std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02", 10), &out));
  google::protobuf::RepeatedPtrField<std::string> elements;
  *elements.Add() = "\x05";
  EXPECT_TRUE(DecodeNonPackable(elements, &out));
  EXPECT_EQ(out, Values{5});
  // An empty element and one with two varints. Each follows a valid element, whose value must not
  // remain in the output.
  for (const std::string& bad : {std::string(), std::string("\x05\x05", 2)}) {
    google::protobuf::RepeatedPtrField<std::string> with_bad = elements;
    *with_bad.Add() = bad;
    EXPECT_FALSE(DecodeNonPackable(with_bad, &out));
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc
