/*
 * Checks the prefix text against complete expected lines built from a fixed set of values, so
 * results do not depend on the clock, process or thread. One test keeps the small field values,
 * the other replaces them with values that fill their columns.
 */
#include "mini_sorrelite/base/internal/log_prefix.h"

#include "gtest/gtest.h"

namespace logging {
namespace internal {
namespace {

// Month, day, hour, minute and second have one digit and the millisecond two, so missing zero
// padding would show: 42 must print as 042.
LogPrefix FixedPrefix() {
  LogPrefix prefix;
  prefix.process_id = 4012;
  prefix.thread_id = 77;
  prefix.year = 2026;
  prefix.month = 3;
  prefix.day = 7;
  prefix.hour = 9;
  prefix.minute = 5;
  prefix.second = 1;
  prefix.millisecond = 42;
  prefix.severity = 2;
  // Mixes both separators, so the base name is right only if each is recognized.
  prefix.file = "C:/src\\tumbrex/util\\file_io_win.cc";
  prefix.line = 123;
  return prefix;
}

TEST(LogPrefixTest, PadsTimeFieldsAndUsesTheBaseName) {
  EXPECT_EQ(FormatLogPrefix(FixedPrefix()),
            "[4012:77:20260307,090501.042:ERROR file_io_win.cc:123] ");
}

TEST(LogPrefixTest, WideFieldsPrintUnpadded) {
  LogPrefix prefix = FixedPrefix();
  prefix.year = 2027;
  prefix.month = 12;
  prefix.day = 31;
  prefix.hour = 23;
  prefix.minute = 59;
  prefix.second = 58;
  prefix.millisecond = 999;
  prefix.severity = 4;
  // Without a separator the whole path is the base name.
  prefix.file = "plain.cc";
  prefix.line = 5;
  EXPECT_EQ(FormatLogPrefix(prefix), "[4012:77:20271231,235958.999:FATAL plain.cc:5] ");
}

TEST(LogPrefixTest, SeverityNames) {
  const struct {
    int severity;
    const char* name;
  } cases[] = {{0, "INFO"},  {1, "WARNING"},   {2, "ERROR"},      {3, "ERROR_REPORT"},
               {4, "FATAL"}, {-1, "VERBOSE1"}, {-12, "VERBOSE12"}};
  for (const auto& c : cases) EXPECT_EQ(SeverityName(c.severity), c.name);
}

}  // namespace
}  // namespace internal
}  // namespace logging
