/*
 * Checks the severity names and the exact bytes that the standard error writer produces.
 */
#include "ferrun/port/log_entry_writer.h"

#include <string>

#include "gtest/gtest.h"

namespace ferrun {
namespace port {
namespace {

// Uses bare numbers rather than the enumerators, so renumbering LogSeverity fails here too.
TEST(LogEntryWriterTest, NamesEverySeverity) {
  const struct {
    int32_t severity;
    const char* name;
  } kCases[] = {{0, "INFO"},    {1, "WARNING"}, {2, "ERROR"},
                {3, "FATAL"},   {4, "DFATAL"},  {7, "<Unknown severity>"},
                {-1, "<Unknown severity>"}};
  for (const auto& c : kCases) EXPECT_STREQ(LogSeverityName(c.severity), c.name) << c.severity;
}

TEST(LogEntryWriterTest, CerrWriterPutsNameSpaceMessageAndLineEnd) {
  CerrLogEntryWriter writer;
  // Standard error is redirected from here until GetCapturedStderr, so both writes are compared as
  // one string.
  testing::internal::CaptureStderr();
  writer.Write(kLogWarning, "[f.cc:3] text");
  writer.Write(7, "odd");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING [f.cc:3] text\n<Unknown severity> odd\n");
}

}  // namespace
}  // namespace port
}  // namespace ferrun
