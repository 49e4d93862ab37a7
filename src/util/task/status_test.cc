/*
 * Checks what a status keeps of its error space, code, message and payloads when it is made, read
 * back and given a new message, and how stack and source-location traces are recorded and printed.
 * Statuses come from `MakeErrorSpaceStatus` or get payload bytes by hand; `GetErrorSpaceAndCode`
 * then reads the space and code back, so the error-space payload links the two sides. The stack
 * trace hangs on a process-wide flag, which its test must put back.
 */
#include "util/task/status.h"

#include <cerrno>
#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gtest/gtest.h"
#include "util/task/source_location.h"
#include "util/task/status_payload.h"

namespace util {
namespace {

// A space that maps every code to OK, to show that failures stay failures.
absl::string_view OkMapperName(const ErrorSpace*) { return "test::OkMapper"; }
std::string OkMapperText(const ErrorSpace*, int32_t code) { return "code"; }
absl::StatusCode MapsToOk(const ErrorSpace*, int32_t) { return absl::StatusCode::kOk; }
constexpr ErrorSpace kOkMapper(OkMapperName, OkMapperText, MapsToOk);

TEST(MakeErrorSpaceStatusTest, CodesAndPayloads) {
  // Code 0 means success, so the result is a plain OK status and the message is dropped.
  EXPECT_TRUE(MakeErrorSpaceStatus(PosixErrorSpace(), 0, "dropped").ok());
  EXPECT_TRUE(MakeErrorSpaceStatus(PosixErrorSpace(), 0, "dropped").message().empty());

  const absl::Status generic = MakeErrorSpaceStatus(GenericErrorSpace(), 5, "m");
  // Status equality compares payloads as well, so this also shows that the generic space adds
  // none. Code 5 is the canonical number of NotFound.
  EXPECT_EQ(generic, absl::NotFoundError("m"));

  const absl::Status posix = MakeErrorSpaceStatus(PosixErrorSpace(), ENOENT, "open");
  EXPECT_EQ(posix.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(posix.message(), "open");
  const ErrorSpaceRef ref = GetErrorSpaceAndCode(posix);
  // The space comes back by name with a null pointer, so a caller must check `space` before using
  // it. The code is the original ENOENT, not the canonical one.
  EXPECT_EQ(ref.space, nullptr);
  EXPECT_EQ(ref.space_name, "util::PosixErrorSpace");
  EXPECT_EQ(ref.code, ENOENT);

  // An explicit canonical code wins over the space's own mapping, which gave `kNotFound` above.
  EXPECT_EQ(MakeErrorSpaceStatus(PosixErrorSpace(), ENOENT, "m", absl::StatusCode::kAborted)
                .code(),
            absl::StatusCode::kAborted);
}

TEST(MakeErrorSpaceStatusTest, NonZeroCodeMappingToOkBecomesUnknown) {
  // An OK status can hold neither message nor payload, so following the mapping would lose the
  // failure. `kUnknown` stands in, and the payload still holds the 3.
  const absl::Status status = MakeErrorSpaceStatus(&kOkMapper, 3, "m");
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(GetErrorSpaceAndCode(status).code, 3);
  // The same rule covers an OK passed in explicitly.
  EXPECT_EQ(MakeErrorSpaceStatus(&kOkMapper, 3, "m", absl::StatusCode::kOk).code(),
            absl::StatusCode::kUnknown);
}

TEST(GetErrorSpaceAndCodeTest, StatusesWithoutValidPayloadAreGeneric) {
  absl::Status status = absl::DataLossError("x");
  // The parser refuses these bytes, so the 5 in them is ignored and the status's own code is
  // reported with the generic space.
  status.SetPayload(kErrorSpacePayloadTypeUrl, absl::Cord("\x08\x05"));  // no space field
  const ErrorSpaceRef ref = GetErrorSpaceAndCode(status);
  EXPECT_EQ(ref.space, GenericErrorSpace());
  EXPECT_EQ(ref.code, static_cast<int>(absl::StatusCode::kDataLoss));
}

TEST(ReplaceStatusMessageTest, KeepsSpaceCodeAndPayloads) {
  absl::Status status = MakeErrorSpaceStatus(PosixErrorSpace(), ENOENT, "old");
  status.SetPayload("type.example/extra", absl::Cord("e"));
  // Any bytes will do here, since the trace is only compared and not decoded.
  status.SetPayload(kStatusStackTraceTypeUrl, absl::Cord("trace"));
  AppendSourceLocation(SourceLocation("a.cc", 1), &status);

  const absl::Status replaced = ReplaceStatusMessage(status, "new");
  EXPECT_EQ(replaced.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(replaced.message(), "new");
  EXPECT_EQ(GetErrorSpaceAndCode(replaced).space_name, "util::PosixErrorSpace");
  EXPECT_EQ(GetErrorSpaceAndCode(replaced).code, ENOENT);
  EXPECT_EQ(replaced.GetPayload("type.example/extra"), absl::Cord("e"));
  EXPECT_EQ(replaced.GetPayload(kStatusStackTraceTypeUrl), absl::Cord("trace"));
  // Exactly one entry: replacing the message keeps the old trace and adds no location of its own.
  EXPECT_EQ(GetSourceLocationTrace(replaced),
            (std::vector<SourceLocationEntry>{{"a.cc", 1}}));
}

TEST(ReplaceStatusMessageTest, UnregisteredSpaceBecomesUnknownErrorSpace) {
  absl::Status status(absl::StatusCode::kInternal, "old");
  // Code 9 in a space named "zz", which is not registered. Replacement keeps the canonical code
  // and the 9, but the name becomes that of the unknown space.
  status.SetPayload(kErrorSpacePayloadTypeUrl, absl::Cord(std::string("\x08\x09\x12\x02zz", 6)));
  const absl::Status replaced = ReplaceStatusMessage(status, "new");
  EXPECT_EQ(replaced.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(GetErrorSpaceAndCode(replaced).space_name, "UnknownErrorSpace");
  EXPECT_EQ(GetErrorSpaceAndCode(replaced).code, 9);
}

TEST(ReplaceStatusMessageTest, FailureWhosePayloadClaimsCodeZeroStaysFailure) {
  absl::Status status(absl::StatusCode::kUnavailable, "old");
  // 0x15 is 21, the length of the name, and with tag and length byte that makes 23. With no code
  // field the code reads as 0, which `MakeErrorSpaceStatus` would turn into OK.
  status.SetPayload(kErrorSpacePayloadTypeUrl,
                    absl::Cord(std::string("\x12\x15util::PosixErrorSpace", 23)));
  const absl::Status replaced = ReplaceStatusMessage(status, "new");
  // Equality with a bare status shows that the contradictory payload is gone as well as that the
  // failure is kept.
  EXPECT_EQ(replaced, absl::UnavailableError("new"));
}

TEST(ReplaceStatusMessageTest, OkStaysOk) {
  EXPECT_TRUE(ReplaceStatusMessage(absl::OkStatus(), "ignored").ok());
}

TEST(SaveStackTraceFlagTest, RecordsTraceWhileSet) {
  // Restores all flags when the test ends, so the setting does not leak into other tests.
  absl::FlagSaver saver;
  // Relies on the flag being off when the test starts.
  EXPECT_FALSE(SaveStackTraceInStatus());
  EXPECT_FALSE(MakeErrorSpaceStatus(PosixErrorSpace(), EIO, "m")
                   .GetPayload(kStatusStackTraceTypeUrl)
                   .has_value());
  absl::SetFlag(&FLAGS_util_status_save_stack_trace, true);
  EXPECT_TRUE(SaveStackTraceInStatus());
  EXPECT_TRUE(MakeErrorSpaceStatus(PosixErrorSpace(), EIO, "m")
                  .GetPayload(kStatusStackTraceTypeUrl)
                  .has_value());
}

TEST(SourceLocationTraceTest, KeptOnlyByStatusesWithMessageOrPayload) {
  // With neither message nor payload, the status takes no location and the append has no effect.
  absl::Status bare(absl::StatusCode::kInternal, "");
  AppendSourceLocation(SourceLocation("a.cc", 1), &bare);
  EXPECT_TRUE(GetSourceLocationTrace(bare).empty());

  absl::Status status(absl::StatusCode::kInternal, "m");
  AppendSourceLocation(SourceLocation("a.cc", 1), &status);
  AppendSourceLocation(SourceLocation("dir/b.cc", 22), &status);
  // Entries keep the order in which they were appended.
  EXPECT_EQ(GetSourceLocationTrace(status),
            (std::vector<SourceLocationEntry>{{"a.cc", 1}, {"dir/b.cc", 22}}));
  // `ToString()` prints the trace through the registered payload printer, which joins the entries
  // with ", ".
  EXPECT_EQ(status.ToString(),
            "INTERNAL: m [type.quenby.com/util.SourceLocationTrace='a.cc:1, dir/b.cc:22']");
}

TEST(SourceLocationTraceTest, StatusTextLeavesOutOnlyTheTrace) {
  absl::Status traced(absl::StatusCode::kInternal, "m");
  AppendSourceLocation(SourceLocation("a.cc", 1), &traced);
  // Copies of a status are independent: the extra payload set next does not reach `traced`.
  absl::Status with_payload = traced;
  with_payload.SetPayload("type.example/extra", absl::Cord("e"));
  struct Case {
    absl::Status status;
    std::string text;
  };
  // A trace alone leaves no brackets behind, so `traced` prints like a status that never had one;
  // another payload still prints.
  const Case cases[] = {
      {absl::OkStatus(), "OK"},
      {absl::InternalError("m"), "INTERNAL: m"},
      {traced, "INTERNAL: m"},
      {with_payload, "INTERNAL: m [type.example/extra='e']"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.status), c.text);
  // The trace stays for code that asks for it.
  EXPECT_EQ(GetSourceLocationTrace(with_payload),
            (std::vector<SourceLocationEntry>{{"a.cc", 1}}));
}

}  // namespace
}  // namespace util
