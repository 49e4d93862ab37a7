/*
 * Pins the byte layout of error-space payloads, then the text printed for payloads. Two local
 * spaces with names of 1 and 200 bytes go through a table that attaches a payload, compares its
 * bytes and parses them; a second table gives hand-written bytes to the parser alone. The printing
 * tests call the formatter directly, and one also goes through `ToString()`, which depends on the
 * formatter being registered with Abseil.
 */
#include "util/task/status_payload.h"

#include <cerrno>
#include <string>

#include "absl/base/internal/strerror.h"
#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/proto/message_set.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/stack_trace.pb.h"

namespace util {
namespace {

using ::testing::HasSubstr;

absl::string_view NameX(const ErrorSpace*) { return "x"; }
absl::string_view LongName(const ErrorSpace*) {
  // Allocated once and never freed, so the returned view stays valid. At 200 bytes the name
  // outgrows the writer's 128-byte local buffer and needs a two-byte length.
  static const std::string* name = new std::string(200, 'n');
  return *name;
}
// Attaching and parsing use only a space's name, so the text and the code mapping are mere fillers
// here.
std::string NoText(const ErrorSpace*, int32_t) { return ""; }
absl::StatusCode Internal(const ErrorSpace*, int32_t) { return absl::StatusCode::kInternal; }
constexpr ErrorSpace kSpaceX(NameX, NoText, Internal);
constexpr ErrorSpace kLongSpace(LongName, NoText, Internal);

// A missing payload reads as an empty string, which matches no row of the layout table, so absence
// fails the comparison too.
std::string PayloadBytes(const absl::Status& status) {
  return std::string(status.GetPayload(kErrorSpacePayloadTypeUrl).value_or(absl::Cord()));
}

TEST(ErrorSpacePayloadTest, WritesTheMessageLayout) {
  struct Case {
    const ErrorSpace* space;
    int32_t code;
    std::string bytes;
  };
  // The length C8 01 is 0x48 + (1 << 7) = 72 + 128 = 200. A hex escape runs on over hex digits, so
  // a name placed right after one must not start with 0-9 or a-f: "\x01a" would be the single byte
  // 0x1a.
  const Case cases[] = {
      {&kSpaceX, 5, std::string("\x08\x05\x12\x01x", 5)},
      {&kSpaceX, -1, std::string("\x08\xff\xff\xff\xff\x0f\x12\x01x", 9)},
      {&kSpaceX, 300, std::string("\x08\xac\x02\x12\x01x", 6)},
      {&kLongSpace, 1, absl::StrCat(std::string("\x08\x01\x12\xc8\x01", 5), LongName(nullptr))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    absl::Status status(absl::StatusCode::kInternal, "m");
    AttachErrorSpacePayload(c.space, c.code, &status);
    EXPECT_EQ(PayloadBytes(status), c.bytes);
    // Parses the expected bytes, not those of the status, so the reader is checked independently
    // of the writer.
    absl::optional<ParsedErrorSpacePayload> parsed = ParseErrorSpacePayload(absl::Cord(c.bytes));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->code, c.code);
    EXPECT_EQ(parsed->space, c.space->SpaceName());
  }
}

TEST(ErrorSpacePayloadTest, GenericSpaceWritesNoPayload) {
  absl::Status status(absl::StatusCode::kInternal, "m");
  // 13 is the number of `kInternal`, so the status's own code already says all that the payload
  // would.
  AttachErrorSpacePayload(GenericErrorSpace(), 13, &status);
  EXPECT_FALSE(status.GetPayload(kErrorSpacePayloadTypeUrl).has_value());
}

TEST(ErrorSpacePayloadTest, ParseAcceptsOnlyTheMessageFields) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    int32_t code;
    std::string space;
  };
  // The six-byte varint fails at its fifth byte, 0x80, and 0x10 fails there because it would set
  // bit 32. In "other field" the value after 0x18 reads well and the tag is then refused. A valid
  // name earlier in the bytes does not rescue a payload that breaks off later.
  const Case cases[] = {
      {"space only", std::string("\x12\x01y", 3), true, 0, "y"},
      {"later fields win", std::string("\x08\x01\x12\x01y\x08\x02\x12\x02zz", 11), true, 2, "zz"},
      {"no space field", std::string("\x08\x05", 2), false, 0, ""},
      {"other field", std::string("\x08\x05\x12\x01x\x18\x01", 7), false, 0, ""},
      {"six-byte varint", std::string("\x08\x80\x80\x80\x80\x80\x01\x12\x01x", 10), false, 0, ""},
      {"fifth byte too big", std::string("\x08\xff\xff\xff\xff\x10\x12\x01x", 9), false, 0, ""},
      {"truncated varint", std::string("\x12\x01x\x08\x80", 5), false, 0, ""},
      {"length past end", std::string("\x12\x05x", 3), false, 0, ""},
      {"empty", "", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::optional<ParsedErrorSpacePayload> parsed = ParseErrorSpacePayload(absl::Cord(c.bytes));
    // A fatal check, since the lines below dereference `parsed`; the first mismatch ends the whole
    // table.
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(parsed->code, c.code);
    EXPECT_EQ(parsed->space, c.space);
  }
}

TEST(FormatStatusPayloadTest, PrintsErrorSpacePayloads) {
  absl::Status status(absl::StatusCode::kNotFound, "gone");
  AttachErrorSpacePayload(PosixErrorSpace(), ENOENT, &status);
  // The system's error text differs between platforms, so the expected string asks Abseil for it.
  const std::string expected = "util::PosixErrorSpace::" + absl::base_internal::StrError(ENOENT);
  EXPECT_EQ(FormatStatusPayload(kErrorSpacePayloadTypeUrl,
                                *status.GetPayload(kErrorSpacePayloadTypeUrl)),
            expected);
  // Installed at load as Abseil's payload printer.
  EXPECT_THAT(status.ToString(), HasSubstr(absl::StrCat("='", expected, "'")));

  // The bytes hold code 7 and the four-byte name "nope". The unregistered name is lost from the
  // text, but the code still shows.
  EXPECT_EQ(FormatStatusPayload(kErrorSpacePayloadTypeUrl,
                                absl::Cord(std::string("\x08\x07\x12\x04nope", 8))),
            "UnknownErrorSpace::UNKNOWN (code=7)");
  // A lone tag fails because no varint follows it; the next call fails on its type URL alone.
  EXPECT_EQ(FormatStatusPayload(kErrorSpacePayloadTypeUrl, absl::Cord("\x18")), absl::nullopt);
  EXPECT_EQ(FormatStatusPayload("type.example/other", absl::Cord("abc")), absl::nullopt);
}

TEST(FormatStatusPayloadTest, PrintsMessageSetsOnOneLine) {
  proto2::bridge::MessageSet message_set;
  StackTraces* traces = message_set.MutableExtension(StackTraces::message_set_extension);
  traces->add_traces()->add_addresses(1);
  absl::optional<std::string> text = FormatStatusPayload(
      kMessageSetPayloadTypeUrl, absl::Cord(message_set.SerializeAsString()));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "[util.StackTraces] { traces { addresses: 1 } }");
  // No bytes are a valid, empty message set, so the result is an empty string and not `nullopt`.
  EXPECT_EQ(FormatStatusPayload(kMessageSetPayloadTypeUrl, absl::Cord()), "");
}

}  // namespace
}  // namespace util
