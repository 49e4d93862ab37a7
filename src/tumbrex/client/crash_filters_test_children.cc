// tumbrex/client/crash_filters_test_children.cc

#include "tumbrex/client/crash_filters_test_children.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "tumbrex/client/capture_context.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/handler_deadlines.h"
#include "tumbrex/client/internal/crash_filters.h"
#include "tumbrex/client/tumbrex_client.h"
#include "tumbrex/util/testing/child_process.h"

namespace tumbrex {
namespace test {
namespace {

// Plays both sides of a crash in one process: one thread crashes or asks for a dump through the
// real filters and client calls, while in most modes a detached thread waits on the request event
// and judges what was published. The verdict leaves the process as its exit code. The globals that
// the filters and the client read at crash time are filled in by hand, or by StartHandler in the
// failed-start child.
DWORD g_crashing_threads[2];

[[noreturn]] void Ud2() {
  __asm__ volatile("ud2");
  __builtin_unreachable();
}

// An address in the never-mapped first page, read through a volatile so the
// compiler sees no constant address.
int* volatile g_unmapped = reinterpret_cast<int*>(uintptr_t{8});

void AccessViolation() { *g_unmapped = 1; }

void RaiseHeapCorruption() {
  RaiseException(kHeapCorruptionExceptionCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

// What the handler program would check of the published information.
DWORD CheckedExceptionCode() {
  const auto* pointers =
      reinterpret_cast<const EXCEPTION_POINTERS*>(g_crash_exception_info.exception_pointers);
  const DWORD thread = g_crash_exception_info.thread_id;
  // The watcher thread runs this check, so an id equal to its own cannot be the crashing thread's.
  if (pointers == nullptr || thread == 0 || thread == GetCurrentThreadId()) return kBadCrashInformation;
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  // The abort handler builds its record itself, so its parts are checked against each other: the
  // address must equal the captured Rip, and the context flags must be those CaptureCpuContext
  // stores.
  if (record.ExceptionCode == kAbortExceptionCode &&
      (record.ExceptionFlags != EXCEPTION_NONCONTINUABLE ||
       record.ExceptionAddress != reinterpret_cast<void*>(pointers->ContextRecord->Rip) ||
       pointers->ContextRecord->ContextFlags != 0x10000F)) {
    return kBadCrashInformation;
  }
  return record.ExceptionCode;
}

// Plays the handler program: waits for the crash request and ends the
// process with `exit_code()`, after `settle_ms` for other threads to arrive.
template <typename ExitCode>
void StartWatcher(DWORD settle_ms, ExitCode exit_code) {
  // Created before the filters are installed, so that they have an event to set. A signal that
  // comes before the thread waits stays pending.
  g_crash_request_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread([settle_ms, exit_code] {
    WaitForSingleObject(g_crash_request_event, INFINITE);
    Sleep(settle_ms);
    TerminateProcess(GetCurrentProcess(), exit_code());
  }).detach();
}

void InstallFilters() {
  SetUnhandledExceptionFilter(&UnhandledExceptionHandler);
  // The 1 puts this handler at the front of the vectored list, which runs before the
  // unhandled-exception filter.
  AddVectoredExceptionHandler(1, &HeapCorruptionVectoredHandler);
  signal(SIGABRT, &AbortSignalHandler);
}

LONG WINAPI ExitWithPassedCode(EXCEPTION_POINTERS* pointers) {
  TerminateProcess(GetCurrentProcess(), 0x0BA55ED0);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int RunCrashingChild(const std::wstring& kind) {
  HandlerDeadlines deadlines;
  deadlines.crash_response_ms = 300;
  SetHandlerDeadlinesForTesting(deadlines);

  if (kind == L"pending-then-failed") {
    // The crash waits for the start, whose outcome comes 300 ms later.
    InstallFilters();
    std::thread([] {
      Sleep(300);
      g_handler_start_state = kFailed;
    }).detach();
    Ud2();
  }
  g_handler_start_state = kRunning;
  if (kind == L"silent-handler") {
    // Nobody waits on this event, so the filter's own 300 ms deadline has to end the process.
    g_crash_request_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    InstallFilters();
    Ud2();
  }
  if (kind == L"two-threads") {
    // Exits with 0x7E500000 + the crash-thread count + 0x100 when the
    // published thread was one of the two.
    StartWatcher(300, [] {
      // Two arrivals with one of them published give 0x7E500000 + 2 + 0x100 * 1 = 0x7E500102, the
      // code the test expects. A foreign thread id would give 0x7E500002.
      const DWORD thread = g_crash_exception_info.thread_id;
      const DWORD known = thread == g_crashing_threads[0] || thread == g_crashing_threads[1];
      return static_cast<UINT>(0x7E500000 + g_crash_thread_count.load() + 0x100 * known);
    });
    InstallFilters();
    // Manual-reset, so one SetEvent releases both threads, even one that reaches its wait late.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (DWORD& id : g_crashing_threads) {
      CreateThread(
          nullptr, 0,
          [](void* event) -> DWORD {
            WaitForSingleObject(event, INFINITE);
            Ud2();
          },
          go, 0, &id);
    }
    Sleep(100);
    SetEvent(go);
    // Holds the main thread until the process ends; going on would start a second watcher and
    // replace the request event.
    Sleep(INFINITE);
  }

  StartWatcher(0, [] { return static_cast<UINT>(CheckedExceptionCode()); });
  if (kind == L"heap-corruption-vectored-only") {
    // Without the unhandled-exception filter only the vectored handler can
    // reach the watcher; other exceptions pass it to the last handler.
    AddVectoredExceptionHandler(1, &HeapCorruptionVectoredHandler);
    // The 0 puts this handler last, so it sees only what the first one passed on. Heap corruption
    // is held in the first handler while the watcher acts.
    AddVectoredExceptionHandler(0, &ExitWithPassedCode);
    RaiseHeapCorruption();
  }
  if (kind == L"passes-other-exceptions") {
    AddVectoredExceptionHandler(1, &HeapCorruptionVectoredHandler);
    AddVectoredExceptionHandler(0, &ExitWithPassedCode);
    // The first handler continues the search for this code, so the last one ends the child with
    // 0x0BA55ED0.
    AccessViolation();
  }
  InstallFilters();
  CrashOnThread(kind);
  return 2;
}

void CrashOnThread(const std::wstring& kind) {
  std::thread([kind] {
    if (kind == L"ud2") Ud2();
    if (kind == L"access-violation") AccessViolation();
    if (kind == L"abort") abort();
    if (kind == L"heap-corruption") RaiseHeapCorruption();
  }).join();
}

int RunWerTargetChild(const std::wstring& info_path, const std::wstring& dump_in_progress) {
  g_wer_context.dump_request_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_wer_context.dump_done_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_wer_context.dump_in_progress = dump_in_progress == L"1" ? 1 : 0;
  if (!TumbrexClient::RegisterWerModule(L"C:\\Faultcatch.dll")) return 4;
  static DWORD main_thread = GetCurrentThreadId();
  std::thread([] {
    for (;;) {
      WaitForSingleObject(g_wer_context.dump_request_event, INFINITE);
      const auto* pointers =
          reinterpret_cast<const EXCEPTION_POINTERS*>(g_non_crash_exception_info.exception_pointers);
      // A mismatch leaves the done event unset, so the requester gets no answer; the loop then
      // waits for the next request.
      if (g_non_crash_exception_info.thread_id == main_thread && pointers != nullptr &&
          pointers->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
          pointers->ContextRecord->Rip == 0x1234) {
        SetEvent(g_wer_context.dump_done_event);
      }
    }
  }).detach();

  FILE* file = _wfopen(info_path.c_str(), L"w");
  if (file == nullptr) return 2;
  fprintf(file, "%lu %lu %llx", GetCurrentProcessId(), main_thread,
          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&g_wer_context)));
  // Closing writes the line out before readiness is signalled, so a reader that waits for the
  // signal finds it complete.
  fclose(file);
  return SignalReadyAndWait() ? 0 : 3;
}

int RunDumpWithoutCrashChild(const std::wstring& kind) {
  HandlerDeadlines deadlines;
  deadlines.dump_without_crash_ms = 300;
  SetHandlerDeadlinesForTesting(deadlines);
  g_wer_context.dump_request_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_wer_context.dump_done_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_dump_without_crash_lock = new base::Lock();
  g_handler_start_state = kRunning;
  static const DWORD main_thread = GetCurrentThreadId();
  static bool answer;
  answer = kind == L"answer";
  static bool request_as_expected = false;
  std::thread([] {
    WaitForSingleObject(g_wer_context.dump_request_event, INFINITE);
    const auto* pointers =
        reinterpret_cast<const EXCEPTION_POINTERS*>(g_non_crash_exception_info.exception_pointers);
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    // Judged while the request is pending, when dump_in_progress must be 1; the main thread checks
    // later that it is back to 0. The result is stored before the answer, because the answer lets
    // the main thread go on and read it.
    request_as_expected = g_non_crash_exception_info.thread_id == main_thread &&
                          g_wer_context.dump_in_progress == 1 &&
                          record.ExceptionCode == kSimulatedCrashExceptionCode &&
                          record.ExceptionFlags == 0 &&
                          record.ExceptionAddress ==
                              reinterpret_cast<void*>(pointers->ContextRecord->Rip);
    if (answer) SetEvent(g_wer_context.dump_done_event);
  }).detach();

  base::testing::ScopedLogCapture capture;
  CONTEXT context;
  CaptureCpuContext(&context);
  TumbrexClient::DumpWithoutCrash(context);
  if (!request_as_expected || g_wer_context.dump_in_progress != 0) return 2;
  // An answered request must log nothing, a silent one just the timeout line.
  const std::vector<std::string> expected =
      answer ? std::vector<std::string>{}
             : std::vector<std::string>{
                   "WaitForSingleObject: crash server did not answer, no dump captured"};
  return capture.Messages() == expected ? 0 : 3;
}

int RunFailedStartChild() {
  base::testing::ScopedLogCapture capture;
  TumbrexClient client;
  if (client.StartHandler(base::FilePath(L"C:\\no\\such\\tumbrex_handler.exe"), base::FilePath(),
                          "", {}, {}, {})) {
    return 2;
  }
  if (g_handler_start_state.load() != kFailed) return 3;
  CONTEXT context;
  CaptureCpuContext(&context);
  TumbrexClient::DumpWithoutCrash(context);
  const std::vector<std::string> messages = capture.Messages();
  // Searching backwards from position 0 can match only at the start, so rfind is a prefix test
  // here.
  if (messages.size() != 2 || messages[0].rfind("CreateProcess: ", 0) != 0 ||
      messages[1] != "crash server failed to launch, no dump captured") {
    return 4;
  }
  // This child installs no filter itself: the expected exit code depends on the failed
  // StartHandler having left one in place.
  Ud2();
}

}  // namespace test
}  // namespace tumbrex
