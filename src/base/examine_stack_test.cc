/*
 * Checks that changes to the stack-dump flags reach both this directory's dumps and the logging
 * layer's settings, and that the defaults are in force at load. Flags are process-wide, so the
 * test that changes them holds a FlagSaver; without it the defaults test would depend on the order
 * of execution.
 */
#include "base/examine_stack.h"

#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tlog/globals.h"

namespace base {
namespace {

using ::testing::StartsWith;

TEST(ExamineStackTest, FlagsSteerDumpsAndLogStackTraces) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_symbolize_stacktrace, false);
  EXPECT_FALSE(tlog::ShouldSymbolizeLogStackTrace());
  EXPECT_THAT(CurrentStackTrace(), StartsWith("Stack trace:\n"));

  absl::SetFlag(&FLAGS_dump_stack_frames_limit, 5);
  EXPECT_EQ(tlog::MaxFramesInLogStackTrace(), 5);
  const std::string trace = CurrentStackTrace();
  std::vector<std::string> lines = absl::StrSplit(trace, '\n', absl::SkipEmpty());
  // One header line plus at most 5 frames; fewer lines are fine, since the stack may be shallower
  // than the limit.
  EXPECT_LE(lines.size(), 1u + 5u) << trace;
}

TEST(ExamineStackTest, DefaultsAndHandlersAtLoad) {
  EXPECT_TRUE(absl::GetFlag(FLAGS_symbolize_stacktrace));
  EXPECT_TRUE(tlog::ShouldSymbolizeLogStackTrace());
  EXPECT_EQ(absl::GetFlag(FLAGS_dump_stack_frames_limit), 128);
  EXPECT_EQ(tlog::MaxFramesInLogStackTrace(), 128);
  EXPECT_FALSE(absl::GetFlag(FLAGS_dump_all_maps_on_failure));
  EXPECT_FALSE(absl::GetFlag(FLAGS_skip_address_map));
}

}  // namespace
}  // namespace base
