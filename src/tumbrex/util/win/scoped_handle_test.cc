/*
 * Checks the scoped owners of handles, local memory and exception handlers against real system
 * objects. The tests cover what each owner holds when empty, release on destruction and on reset,
 * and the log lines of a release that fails. Failures are provoked with a handle value that is not
 * open, under a log capture that lets the test go on past a fatal line. The one case that really
 * ends the process runs as a death test.
 */
#include "tumbrex/util/win/scoped_handle.h"

#include <windows.h>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "tumbrex/util/win/scoped_local_alloc.h"
#include "tumbrex/util/win/scoped_vectored_exception_registration.h"

namespace tumbrex {
namespace {

using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// A handle value that the process does not have.
const HANDLE kBogusHandle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFF0000));

// The flags are not used; the call fails for a closed handle. The answer holds only until a new
// handle reuses the value.
bool IsOpenHandle(HANDLE handle) {
  DWORD flags;
  return GetHandleInformation(handle, &flags) != FALSE;
}

HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

TEST(ScopedHandleTest, EmptyValuesFollowEachHandleKind) {
  EXPECT_FALSE(ScopedKernelHANDLE().is_valid());
  EXPECT_EQ(ScopedKernelHANDLE().get(), nullptr);
  EXPECT_FALSE(ScopedFileHANDLE().is_valid());
  EXPECT_EQ(ScopedFileHANDLE().get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ScopedSearchHANDLE().is_valid());
  // INVALID_HANDLE_VALUE is what a failed CreateFile returns, so such a result can go straight
  // into an owner.
  EXPECT_FALSE(ScopedFileHANDLE(INVALID_HANDLE_VALUE).is_valid());
  EXPECT_FALSE(ScopedLocalMemory().is_valid());
  EXPECT_FALSE(ScopedVectoredExceptionRegistration().is_valid());
}

TEST(ScopedHandleTest, ClosesOnDestructionAndOnReset) {
  // Both events exist before either is closed, so the second cannot reuse the value of the first
  // and confuse the checks.
  const HANDLE first = NewEvent();
  const HANDLE second = NewEvent();
  {
    ScopedKernelHANDLE owner(first);
    EXPECT_TRUE(owner.is_valid());
    owner.reset(second);
    EXPECT_FALSE(IsOpenHandle(first));
    EXPECT_TRUE(IsOpenHandle(second));
    EXPECT_EQ(owner.get(), second);
  }
  EXPECT_FALSE(IsOpenHandle(second));

  const HANDLE file_handle = NewEvent();  // Any kernel handle closes the same way.
  ScopedFileHANDLE file(file_handle);
  file.reset();
  EXPECT_FALSE(file.is_valid());
  EXPECT_FALSE(IsOpenHandle(file_handle));
}

TEST(ScopedHandleTest, FreesLocalMemoryAndRemovesHandlers) {
  // The capture outlives the inner scope, so it sees an error from either release.
  ScopedLogCapture capture;
  {
    ScopedLocalMemory memory(LocalAlloc(LMEM_FIXED, 64));
    EXPECT_TRUE(memory.is_valid());
    // The handler passes every exception on, so it changes nothing while it is registered.
    ScopedVectoredExceptionRegistration registration(AddVectoredExceptionHandler(
        0, [](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_CONTINUE_SEARCH; }));
    EXPECT_TRUE(registration.is_valid());
  }
  EXPECT_TRUE(capture.Messages().empty());
}

TEST(ScopedHandleTest, FailedClosesAreFatalWithTheirTexts) {
  ScopedLogCapture capture;
  { ScopedKernelHANDLE owner(kBogusHandle); }
  { ScopedSearchHANDLE owner(kBogusHandle); }
  { ScopedFileHANDLE owner(kBogusHandle); }
  const auto lines = capture.Lines();
  // Three owners give four lines: the file owner's close logs its own error before the fatal
  // check.
  ASSERT_EQ(lines.size(), 4u);
  // Only the start is compared where the system's error text follows.
  EXPECT_THAT(lines[0].message, StartsWith("Check failed: CloseHandle(handle). CloseHandle: "));
  EXPECT_THAT(lines[1].message, StartsWith("Check failed: FindClose(handle). FindClose: "));
  EXPECT_EQ(lines[2].severity, logging::LOG_ERROR);
  EXPECT_THAT(lines[2].message, StartsWith("CloseHandle: "));
  EXPECT_EQ(lines[3].message, "Check failed: LoggingCloseFile(file). ");
  for (int fatal : {0, 1, 3}) EXPECT_EQ(lines[fatal].severity, logging::LOG_FATAL);
}

TEST(ScopedHandleTest, FailedHandlerRemovalIsFatal) {
  ScopedLogCapture capture;
  { ScopedVectoredExceptionRegistration owner(kBogusHandle); }
  // The check adds no text of its own, which leaves the bare ": " before the system's error.
  EXPECT_THAT(
      capture.Messages(),
      ElementsAre(StartsWith("Check failed: ::RemoveVectoredExceptionHandler(handle). : ")));
}

bool ExitedByBreakpoint(int status) {
  // The status is signed, so 0x80000003 arrives as a negative number and is compared as unsigned.
  return status == 3 || static_cast<unsigned>(status) == 0x80000003u;
}

// Closing the old value would leave the owner with a dead handle. The event is created inside the
// statement, so it belongs to the process that ends.
TEST(ScopedHandleDeathTest, ResettingToTheHeldValueEndsTheProcess) {
  EXPECT_EXIT(
      {
        ScopedKernelHANDLE owner(NewEvent());
        owner.reset(owner.get());
      },
      ExitedByBreakpoint, "");
}

}  // namespace
}  // namespace tumbrex
