/*
 * Runs the callback's work against two kinds of crashed process. The refusal test plays the
 * crashed process itself, with a block filled in by hand. The child tests start a separate process
 * with --wer-target, learn from info.txt which process, thread and block address to use, and hand
 * the callback an invented access violation for it. The child's last argument selects its
 * behaviour: with "0" the dump request is answered, with "1" a dump without a crash is still in
 * progress.
 */
#include "tumbrex/client/wer_callback.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gtest/gtest.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/util/testing/child_process.h"
#include "tumbrex/util/testing/temporary_directory_test_base.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace {

// Builds the smallest report the callback accepts: the full size, so that the fatal flag counts as
// present, and the flag set. Everything not set here stays zero.
std::unique_ptr<WerRuntimeExceptionInformation> FatalAccessViolation(HANDLE process,
                                                                     HANDLE thread) {
  auto info = std::make_unique<WerRuntimeExceptionInformation>();
  memset(info.get(), 0, sizeof(*info));
  info->size = sizeof(*info);
  info->process = process;
  info->thread = thread;
  info->exception_record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  info->context.Rip = 0x1234;
  info->is_fatal = TRUE;
  return info;
}

TEST(WerCallbackTest, RefusesWhatItCannotTakeAndWritesNothing) {
  // A block in this process, with events that the callback must never reach.
  auto block = std::make_unique<WerContextBlock>();
  memset(block.get(), 0, sizeof(*block));
  block->version = 1;
  ExceptionInfoBlock published = {};
  block->exception_info_address = reinterpret_cast<uintptr_t>(&published);
  ScopedKernelHANDLE request(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  block->dump_request_event = request.get();
  block->dump_done_event = request.get();

  const DWORD other_code = EXCEPTION_BREAKPOINT;
  struct Case {
    const char* name;
    void (*change)(WerRuntimeExceptionInformation* info, WerContextBlock* block, void** context);
  };
  // Each case changes one input just before the call. The fatal flag lies at offset 1416, so a
  // structure of size 1416 ends right before it.
  const Case cases[] = {
      {"no context", [](auto*, auto*, void** context) { *context = nullptr; }},
      {"not fatal", [](auto* info, auto*, void**) { info->is_fatal = FALSE; }},
      {"too short for the fatal flag", [](auto* info, auto*, void**) { info->size = 1416; }},
      {"another block version", [](auto*, auto* block, void**) { block->version = 2; }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    auto info = FatalAccessViolation(GetCurrentProcess(), GetCurrentThread());
    void* context = block.get();
    test_case.change(info.get(), block.get(), &context);
    EXPECT_FALSE(ExceptionEventCallbackHelper(nullptr, 0, context, info.get()));
    // The block is shared by all the cases and by the call after the loop, so a changed version
    // must not carry over.
    block->version = 1;
  }
  // An exception code outside the handled list.
  auto info = FatalAccessViolation(GetCurrentProcess(), GetCurrentThread());
  // The list holds only the breakpoint code, so an access violation is not taken.
  EXPECT_FALSE(ExceptionEventCallbackHelper(&other_code, 1, block.get(), info.get()));

  EXPECT_EQ(published.exception_pointers, 0u);
  // A timeout of 0 only polls the event.
  EXPECT_EQ(WaitForSingleObject(request.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

class WerCallbackChildTest : public test::TemporaryDirectoryTest {
 protected:
  struct Target {
    ScopedKernelHANDLE process;
    ScopedKernelHANDLE thread;
    void* context_address = nullptr;
  };

  // Reads what the child wrote about itself and opens it.
  bool Open(Target* target) {
    const std::string text = ReadAll(Path(L"info.txt"));
    unsigned long pid = 0, thread = 0;
    unsigned long long address = 0;
    // The process and thread ids are decimal and the address is hexadecimal; a file with fewer
    // than three fields is refused.
    if (sscanf(text.c_str(), "%lu %lu %llx", &pid, &thread, &address) != 3) return false;
    // The callback reads and writes this process's memory, duplicates its events and ends it, and
    // full access covers all of these.
    target->process.reset(OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid));
    // The callback only asks for the thread's id, for which limited query rights are enough.
    target->thread.reset(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread));
    target->context_address = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    return target->process.is_valid() && target->thread.is_valid();
  }
};

TEST_F(WerCallbackChildTest, HandsTheCrashToTheHandlerAndEndsTheProcess) {
  test::ChildProcess child({L"--wer-target", Path(L"info.txt").value(), L"0"});
  ASSERT_TRUE(child.WaitUntilReady());
  Target target;
  ASSERT_TRUE(Open(&target));
  // The matching code comes second, so the search has to go past the first entry.
  const DWORD handled[] = {EXCEPTION_BREAKPOINT, EXCEPTION_ACCESS_VIOLATION};
  auto info = FatalAccessViolation(target.process.get(), target.thread.get());
  // The child's handler stand-in answers only when the record, context and
  // thread arrived as WER gave them.
  EXPECT_TRUE(ExceptionEventCallbackHelper(handled, 2, target.context_address, info.get()));
  // The exit code is the one the callback passed when it ended the child.
  EXPECT_EQ(child.Finish(), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

TEST_F(WerCallbackChildTest, GivesUpAfterASecondWhileADumpWithoutCrashRuns) {
  test::ChildProcess child({L"--wer-target", Path(L"info.txt").value(), L"1"});
  ASSERT_TRUE(child.WaitUntilReady());
  Target target;
  ASSERT_TRUE(Open(&target));
  auto info = FatalAccessViolation(target.process.get(), target.thread.get());
  const auto start = std::chrono::steady_clock::now();
  // A count of 0 takes every exception code, so the list may be null.
  EXPECT_FALSE(ExceptionEventCallbackHelper(nullptr, 0, target.context_address, info.get()));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound leaves 50 ms of slack under the one-second wait. The upper bound shows that
  // the ten-second wait for a crash dump was never run through.
  EXPECT_GE(elapsed, std::chrono::milliseconds(950));
  EXPECT_LT(elapsed, std::chrono::seconds(9));
  EXPECT_EQ(child.Finish(), 0u);  // Still alive until told to finish.
}

}  // namespace
}  // namespace tumbrex
