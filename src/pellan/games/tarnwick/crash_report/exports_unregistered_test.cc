// The exports of Faultcatch.dll before any registration: each one that needs
// the crash handler refuses with its own error line and changes nothing.
// Linked with the library (not through the DLL) so that the lines, which
// go nowhere before a registration, can be captured.

#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "faultcatch.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"

namespace crash_reporter {
namespace {

using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs each export with no handler registered and compares the first captured message with the
// expected line. Only the first is compared because get_ipc_pipe_name, get_ipc_pipename and
// get_client_id log an INFO line after their error.
TEST(ExportsUnregisteredTest, RefuseWithTheirOwnLine) {
  char buffer[64];
  // The counts start at 7 and not 0, so that a dump_status that wrote a zero could be told from
  // one that left its outputs alone.
  int32_t counts[3] = {7, 7, 7};
  const char range[16] = {};
  struct Case {
    const char* message;
    std::function<bool()> call;  // true when the result is the refusal's
  };
  const std::vector<Case> cases = {
      {"register_wer_module: Crash handler not initialized.",
       [] { return !register_wer_module("C:\\Faultcatch.dll"); }},
      {"get_ipc_pipe_name: Crash handler is not initialized.",
       [&] {
         get_ipc_pipe_name(buffer, sizeof(buffer));
         return buffer[0] == '\0';
       }},
      {"get_ipc_pipe_name: Crash handler is not initialized.",
       [&] {
         // Shares its helper with get_ipc_pipe_name, so its refusal carries that export's name and
         // both cases expect the same text.
         get_ipc_pipename(buffer);
         return buffer[0] == '\0';
       }},
      {"update_annotation: Crash handler is not initialized.",
       [] {
         // This export returns nothing, so the case gives true and the log line is the whole
         // check. The other void exports without a buffer do the same.
         update_annotation("key", "value");
         return true;
       }},
      {"update_stack_traces: Crash handler not initialized.",
       [] {
         update_stack_traces("trace");
         return true;
       }},
      {"set_gpu_description: Crash handler not initialized.",
       [] {
         set_gpu_description("GPU");
         return true;
       }},
      {"send_simulated_crash_report: Crash handler not initialized.",
       [] {
         send_simulated_crash_report();
         return true;
       }},
      {"get_client_id: Crash handler is not initialized.",
       [&] {
         get_client_id(buffer, sizeof(buffer));
         return buffer[0] == '\0';
       }},
      {"add_memory_range: Crash handler is not initialized.",
       [&] { return !add_memory_range(range, sizeof(range)); }},
      {"remove_memory_range: Crash handler is not initialized.",
       [&] { return !remove_memory_range(range, sizeof(range)); }},
      {"dump_status: Crash handler is not initialized.",
       [&] { return !dump_status(&counts[0], &counts[1], &counts[2]) && counts[0] == 7; }},
  };
  for (const Case& c : cases) {
    // Refilled for each case, so that a NUL in buffer[0] was written by this call and is not left
    // over from an earlier case.
    std::memset(buffer, 'x', sizeof(buffer));
    // A fresh capture per iteration makes messages[0] the first line of this case's call.
    ScopedLogCapture capture;
    EXPECT_TRUE(c.call()) << c.message;
    const std::vector<std::string> messages = capture.Messages();
    // Stops the test before messages[0] would index an empty vector.
    ASSERT_FALSE(messages.empty()) << c.message;
    EXPECT_EQ(messages[0], c.message);
  }
}

// Without a handler the export still copies an empty annotation map, so the caller gets two
// allocated arrays to free along with a count of 0.
TEST(ExportsUnregisteredTest, GetAnnotationsGivesTwoEmptyArrays) {
  char** keys = nullptr;
  char** values = nullptr;
  ScopedLogCapture capture;
  EXPECT_EQ(get_annotations(&keys, &values), 0u);
  EXPECT_THAT(capture.Messages(), ElementsAre("get_annotations: Crash handler is not initialized."));
  ASSERT_NE(keys, nullptr);
  ASSERT_NE(values, nullptr);
  // The arrays come from CoTaskMemAlloc, so CoTaskMemFree is the matching release.
  CoTaskMemFree(keys);
  CoTaskMemFree(values);
}

// Unusable arguments are turned away before the handler slot is looked at, which is why the
// capture must end up empty, without even a "not initialized" line.
TEST(ExportsUnregisteredTest, NullOutputsDoNothing) {
  ScopedLogCapture capture;
  get_ipc_pipe_name(nullptr, 10);
  // Holds text up to its last byte, so a NUL written despite size 0 would show up in the
  // comparison below.
  char buffer[4] = "abc";
  get_ipc_pipe_name(buffer, 0);
  get_client_id(nullptr, 10);
  get_client_id(buffer, 0);
  EXPECT_STREQ(buffer, "abc");

  // A non-null start value that is never dereferenced. It proves that the export nulls the one
  // output it was given even though the other pointer is missing.
  char** values = reinterpret_cast<char**>(1);
  EXPECT_EQ(get_annotations(nullptr, &values), 0u);
  EXPECT_EQ(values, nullptr);
  char** keys = reinterpret_cast<char**>(1);
  EXPECT_EQ(get_annotations(&keys, nullptr), 0u);
  EXPECT_EQ(keys, nullptr);

  EXPECT_FALSE(redirect_stderr("Product", nullptr));
  // The byte 0xFF never occurs in valid UTF-8, so the name fails to convert and the call returns
  // before stderr is reopened.
  EXPECT_FALSE(redirect_stderr("Product", "\xff.log"));
  EXPECT_THAT(capture.Messages(), IsEmpty());
}

TEST(ExportsUnregisteredTest, WerCallbacksLeaveWhatTheyCannotTake) {
  // Starts at 7 so that the FALSE expected below must have been written by the callback.
  int claimed = 7;
  EXPECT_EQ(OutOfProcessExceptionEventCallback(nullptr, nullptr, &claimed, nullptr, nullptr,
                                               nullptr),
            S_OK);
  EXPECT_EQ(claimed, FALSE);
  EXPECT_EQ(OutOfProcessExceptionEventSignatureCallback(nullptr, nullptr, 0, nullptr, nullptr,
                                                        nullptr, nullptr),
            E_FAIL);
}

}  // namespace
}  // namespace crash_reporter
