/*
 * Exercises `StatusBuilder` from construction to converted status: joining, moving and copying,
 * logging choices and the source-location trace. A test about logging puts a capturing sink in
 * scope before the conversion, because the line is emitted during the conversion itself, and then
 * compares what the sink stored. Rate limits are remembered per site for the life of the process,
 * so the rate-limit tests use file names and lines of their own.
 */
#include "util/task/status_builder.h"

#include <cerrno>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tlog/log_sink.h"
#include "util/task/source_location.h"
#include "util/task/status.h"

namespace util {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using JoinStyle = StatusBuilder::JoinStyle;

// A fixed place, so that expected traces do not shift when lines of this file move.
constexpr SourceLocation kHere("util/task/status_builder_test.cc", 1234);

// Keeps a copy of each entry, so it can be checked after `Send` has returned. The same index in
// the three vectors belongs to the same entry.
class CapturingSink : public tlog::LogSink {
 public:
  void Send(const tlog::LogEntry& entry) override {
    lines.push_back(std::string(entry.text_message()));
    severities.push_back(entry.log_severity());
    files.push_back(std::string(entry.source_basename()));
  }
  std::vector<std::string> lines;
  std::vector<absl::LogSeverity> severities;
  std::vector<std::string> files;
};

// Registers a sink with the logging layer for the test's duration.
class DefaultSinkCapture : public CapturingSink {
 public:
  DefaultSinkCapture() { tlog::AddLogSink(this); }
  // Runs before the base class's vectors are destroyed, so the sink is unregistered while its
  // storage still exists.
  ~DefaultSinkCapture() override { tlog::RemoveLogSink(this); }
};

TEST(StatusBuilderTest, OkBuilderConvertsToOkAndIgnoresEverything) {
  DefaultSinkCapture capture;
  absl::Status ok;
  StatusBuilder builder(std::move(ok), kHere);
  builder.SetLogging(absl::LogSeverity::kError).SetJoinStyle(JoinStyle::kPrepend) << "text";
  EXPECT_TRUE(builder.ok());
  // A named builder converts by copying; with a null `rep_` that returns OK before any logging,
  // despite the ERROR option.
  EXPECT_TRUE(absl::Status(builder).ok());
  EXPECT_TRUE(capture.lines.empty());
}

TEST(StatusBuilderTest, JoinStyles) {
  struct Case {
    JoinStyle style;
    std::string message;
    std::string streamed;
    std::string expected;
  };
  const Case cases[] = {
      {JoinStyle::kAnnotate, "M", "S", "M; S"},
      {JoinStyle::kAnnotate, "", "S", "S"},
      {JoinStyle::kAnnotate, "M", "", "M"},
      {JoinStyle::kAppend, "M", "S", "MS"},
      {JoinStyle::kPrepend, "M", "S", "SM"},
      {JoinStyle::kPrepend, "M", "", "M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    absl::Status status = MakeErrorSpaceStatus(PosixErrorSpace(), EPERM, c.message);
    StatusBuilder builder(std::move(status), kHere);
    builder.SetJoinStyle(c.style);
    if (!c.streamed.empty()) builder << c.streamed;
    const absl::Status result = std::move(builder);
    EXPECT_EQ(result.code(), absl::StatusCode::kPermissionDenied);
    EXPECT_EQ(result.message(), c.expected);
    EXPECT_EQ(GetErrorSpaceAndCode(result).space_name, "util::PosixErrorSpace");
    EXPECT_EQ(GetErrorSpaceAndCode(result).code, EPERM);
    EXPECT_THAT(GetSourceLocationTrace(result),
                ElementsAre(SourceLocationEntry{"util/task/status_builder_test.cc", 1234}));
  }
}

TEST(StatusBuilderTest, NamesThePlaceOfItsConstructionByDefault) {
  // The construction must stay on the very next line, since the default location takes the line of
  // the constructor call.
  const uint32_t line = __LINE__ + 1;
  const absl::Status result = StatusBuilder(absl::InternalError("bad"));
  EXPECT_THAT(GetSourceLocationTrace(result),
              ElementsAre(SourceLocationEntry{"util/task/status_builder_test.cc", line}));
}

TEST(StatusBuilderTest, StreamsValuesOfAnyStreamableType) {
  const absl::Status result = StatusBuilder(absl::InvalidArgumentError("bad"), kHere)
                              << "value " << 42 << ' ' << 1.5;
  // Values are joined without separators of their own; the spaces come from the streamed text, and
  // only "; " is added.
  EXPECT_EQ(result.message(), "bad; value 42 1.5");
}

TEST(StatusBuilderTest, MovedFromStatusReadsAsMovedFrom) {
  absl::Status status = absl::InternalError("x");
  absl::Status taken = std::move(status);
  // Abseil leaves a moved-from status non-OK with a message of its own, so the builder treats it
  // as a failure and annotates that message.
  const absl::Status result = StatusBuilder(std::move(status), kHere)  // NOLINT: reads moved-from
                              << "S";
  EXPECT_EQ(result.message(), "Status accessed after move.; S");
}

TEST(StatusBuilderTest, ConsumingConversionLeavesBuilderOk) {
  StatusBuilder builder(absl::AbortedError("a"), kHere);
  const absl::Status first = std::move(builder);
  EXPECT_EQ(first.code(), absl::StatusCode::kAborted);
  // The first conversion reset `rep_`, so this one takes the OK path.
  const absl::Status again = std::move(builder);  // NOLINT: converts a moved-from builder
  EXPECT_TRUE(again.ok());
}

TEST(StatusBuilderTest, CopyingConversionLeavesBuilderConvertible) {
  StatusBuilder builder(absl::AbortedError("a"), kHere);
  builder << "b";
  const StatusBuilder& view = builder;
  const absl::Status first = view;
  const absl::Status second = view;
  // Equality covers payloads too: had the first conversion added its location to the builder, the
  // second trace would be longer.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.message(), "a; b");
  builder << "c";
  // The copies had streams of their own, so "c" lands after "b" in the builder's message.
  EXPECT_EQ(absl::Status(std::move(builder)).message(), "a; bc");
}

TEST(StatusBuilderTest, LogsJoinedStatusAtClampedSeverity) {
  DefaultSinkCapture capture;
  absl::Status status = StatusBuilder(absl::UnavailableError("down"), kHere)
                            .SetLogging(absl::LogSeverity::kError)
                            .SetJoinStyle(JoinStyle::kPrepend)
                        << "upload: ";
  EXPECT_EQ(status.message(), "upload: down");
  // 9 lies above FATAL and is logged as ERROR; were it clamped to FATAL, the test process would
  // end.
  absl::Status clamped = StatusBuilder(absl::UnavailableError("x"), kHere)
                             .SetLogging(static_cast<absl::LogSeverity>(9));
  ASSERT_EQ(capture.lines.size(), 2u);
  EXPECT_EQ(capture.lines[0], "UNAVAILABLE: upload: down");
  EXPECT_EQ(capture.severities[0], absl::LogSeverity::kError);
  EXPECT_EQ(capture.files[0], "status_builder_test.cc");
  EXPECT_EQ(capture.severities[1], absl::LogSeverity::kError);
}

TEST(StatusBuilderTest, LoggedTextKeepsPayloadsButNotTheTrace) {
  // Passed on once already, so the status carries a trace when it is logged.
  absl::Status inner = absl::UnavailableError("down");
  inner.SetPayload("type.example/extra", absl::Cord("e"));
  // No logging is set, and the capture starts only afterwards, so the one captured line comes from
  // the second builder.
  absl::Status passed_on = StatusBuilder(std::move(inner), SourceLocation("inner.cc", 7));
  DefaultSinkCapture capture;
  absl::Status logged = StatusBuilder(std::move(passed_on), kHere)
                            .SetLogging(absl::LogSeverity::kError)
                            .SetJoinStyle(JoinStyle::kPrepend)
                        << "Failed to send request to Brindlemoor: ";
  EXPECT_THAT(capture.lines, ElementsAre("UNAVAILABLE: Failed to send request to Brindlemoor: "
                                         "down [type.example/extra='e']"));
  EXPECT_THAT(GetSourceLocationTrace(logged),
              ElementsAre(SourceLocationEntry{"inner.cc", 7},
                          SourceLocationEntry{"util/task/status_builder_test.cc", 1234}));
}

TEST(StatusBuilderTest, LogsEveryNthConversionPerSite) {
  DefaultSinkCapture capture;
  for (int i = 0; i < 7; ++i) {
    // Counts 0 to 6 at rate 3 let 0, 3 and 6 through.
    absl::Status s = StatusBuilder(absl::InternalError(absl::StrCat(i)),
                                   SourceLocation("every_n.cc", 1))
                         .SetLoggingEveryN(absl::LogSeverity::kWarning, 3);
  }
  // The new line number makes a new site with its own count; n = 0 acts as 1, so both log.
  for (int i = 0; i < 2; ++i) {
    absl::Status s = StatusBuilder(absl::InternalError(absl::StrCat("zero ", i)),
                                   SourceLocation("every_n.cc", 2))
                         .SetLoggingEveryN(absl::LogSeverity::kWarning, 0);
  }
  EXPECT_THAT(capture.lines, ElementsAre("INTERNAL: 0", "INTERNAL: 3", "INTERNAL: 6",
                                         "INTERNAL: zero 0", "INTERNAL: zero 1"));
}

TEST(StatusBuilderTest, LogsOncePerPeriodPerSite) {
  DefaultSinkCapture capture;
  for (int i = 0; i < 3; ++i) {
    // The first result sets the next time an hour ahead, which refuses the other two.
    absl::Status s = StatusBuilder(absl::InternalError(absl::StrCat(i)),
                                   SourceLocation("every_period.cc", 1))
                         .SetLoggingEveryPeriod(absl::LogSeverity::kWarning, absl::Hours(1));
  }
  for (int i = 0; i < 2; ++i) {
    // With a zero period the next time equals the time of the last log, so a later or equal clock
    // reading passes.
    absl::Status s = StatusBuilder(absl::InternalError(absl::StrCat("zero ", i)),
                                   SourceLocation("every_period.cc", 2))
                         .SetLoggingEveryPeriod(absl::LogSeverity::kWarning,
                                                absl::ZeroDuration());
  }
  EXPECT_THAT(capture.lines, ElementsAre("INTERNAL: 0", "INTERNAL: zero 0", "INTERNAL: zero 1"));
}

TEST(StatusBuilderTest, LogSinkAloneOrWithDefaults) {
  DefaultSinkCapture defaults;
  CapturingSink extra;
  absl::Status only = StatusBuilder(absl::InternalError("only"), kHere)
                          .SetLogging(absl::LogSeverity::kWarning)
                          .SetLogSink(&extra, /*also_default_sinks=*/false);
  absl::Status both = StatusBuilder(absl::InternalError("both"), kHere)
                          .SetLogging(absl::LogSeverity::kWarning)
                          .SetLogSink(&extra);
  EXPECT_THAT(extra.lines, ElementsAre("INTERNAL: only", "INTERNAL: both"));
  // The first line went to `extra` alone; the second reached both because `also_default_sinks`
  // defaults to true.
  EXPECT_THAT(defaults.lines, ElementsAre("INTERNAL: both"));
}

TEST(StatusBuilderTest, StackTraceLoggingAppendsTrace) {
  DefaultSinkCapture capture;
  absl::Status s = StatusBuilder(absl::InternalError("x"), kHere)
                       .SetLogging(absl::LogSeverity::kInfo)
                       .SetStackTraceLogging();
  ASSERT_EQ(capture.lines.size(), 1u);
  // Frames differ between builds, so just the start and the trace heading are compared.
  EXPECT_THAT(capture.lines[0], StartsWith("INTERNAL: x"));
  EXPECT_THAT(capture.lines[0], HasSubstr("\nStack trace:\n"));
}

TEST(StatusBuilderTest, EmptyFileNameAddsNoLocation) {
  const absl::Status result = StatusBuilder(absl::InternalError("x"), SourceLocation("", 5));
  EXPECT_TRUE(GetSourceLocationTrace(result).empty());
  // Equality with a plain status shows that no trace payload was attached at all.
  EXPECT_EQ(result, absl::InternalError("x"));
}

}  // namespace
}  // namespace util
