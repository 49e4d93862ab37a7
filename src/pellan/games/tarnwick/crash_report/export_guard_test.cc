/*
 * Checks that RunExportGuarded hands back a body's result silently, and that an escaping exception
 * leaves one line on the captured stderr and still reaches the caller.
 */
#include "pellan/games/tarnwick/crash_report/export_guard.h"

#include <stdexcept>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(ExportGuardTest, PassesResultsThrough) {
  CaptureStderr();
  EXPECT_EQ(RunExportGuarded("get_annotations", [] { return 7u; }), 7u);
  EXPECT_TRUE(RunExportGuarded("add_memory_range", [] { return true; }));
  // A void body works too, and the counter shows the guard runs it exactly once.
  int calls = 0;
  RunExportGuarded("update_annotation", [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(ExportGuardTest, ReportsAndRethrows) {
  CaptureStderr();
  EXPECT_THROW(RunExportGuarded("dump_status", []() -> bool { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_EQ(GetCapturedStderr(), "Faultcatch: exception in dump_status: boom\n");

  CaptureStderr();
  try {
    // An int does not derive from std::exception, so the catch-all handler reports the name
    // without any message text.
    RunExportGuarded("get_ipc_pipe_name", [] { throw 42; });
    ADD_FAILURE() << "not rethrown";
  } catch (int value) {
    EXPECT_EQ(value, 42);  // the same exception, unchanged
  }
  EXPECT_EQ(GetCapturedStderr(), "Faultcatch: exception in get_ipc_pipe_name\n");
}

}  // namespace
}  // namespace crash_reporter
