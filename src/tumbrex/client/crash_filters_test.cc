#include "tumbrex/client/internal/crash_filters.h"

#include <windows.h>

#include <chrono>
#include <string>

#include "gtest/gtest.h"
#include "tumbrex/client/crash_filters_test_children.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/util/testing/child_process.h"

namespace tumbrex {
namespace {

TEST(CrashFiltersTest, EachCrashReachesTheHandlerWithItsExceptionCode) {
  struct Case {
    const wchar_t* kind;
    DWORD exit_code;
  };
  const Case cases[] = {
      {L"ud2", EXCEPTION_ILLEGAL_INSTRUCTION},
      {L"access-violation", EXCEPTION_ACCESS_VIOLATION},
      // The abort record is checked by the watcher: non-continuable, at the
      // abort handler's own captured instruction pointer.
      {L"abort", kAbortExceptionCode},
      {L"heap-corruption", kHeapCorruptionExceptionCode},
      {L"heap-corruption-vectored-only", kHeapCorruptionExceptionCode},
      {L"passes-other-exceptions", 0x0BA55ED0},
      // Exactly one of two crashing threads is published, both are counted.
      {L"two-threads", 0x7E500102},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.kind);
    test::ChildProcess child({L"--crash", test_case.kind});
    EXPECT_EQ(child.Finish(), test_case.exit_code);
  }
}

TEST(CrashFiltersTest, WithoutAnAnsweringHandlerTheProcessEndsItself) {
  // A crash during the start waits for its outcome; a failed start, or a
  // handler that does not react within the deadline, ends the process
  // without a dump.
  for (const wchar_t* kind : {L"pending-then-failed", L"silent-handler"}) {
    SCOPED_TRACE(kind);
    const auto start = std::chrono::steady_clock::now();
    test::ChildProcess child({L"--crash", kind});
    EXPECT_EQ(child.Finish(), kTerminateWithoutDumpCode);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  }
}

TEST(DumpWithoutCrashTest, PublishesTheRequestAndWaitsForTheAnswerOrTheDeadline) {
  for (const wchar_t* kind : {L"answer", L"silent"}) {
    SCOPED_TRACE(kind);
    test::ChildProcess child({L"--dump-without-crash", kind});
    EXPECT_EQ(child.Finish(), 0u);
  }
}

TEST(HandlerStartTest, AfterAFailedStartDumpsAreRefusedAndCrashesEndTheProcess) {
  test::ChildProcess child({L"--failed-start"});
  EXPECT_EQ(child.Finish(), kTerminateWithoutDumpCode);
}

}  // namespace
}  // namespace tumbrex
