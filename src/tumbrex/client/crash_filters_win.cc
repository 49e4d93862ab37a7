// tumbrex/client/crash_filters_win.cc

#include "tumbrex/client/internal/crash_filters.h"

#include <cstdint>

#include "mini_sorrelite/base/logging.h"
#include "tumbrex/client/capture_context.h"
#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/client/handler_deadlines.h"

namespace tumbrex {
namespace {

// Turns an unhandled exception, heap corruption or an abort into a request to the handler process.
// The vectored and abort handlers both feed UnhandledExceptionHandler, which waits until the start
// is decided, publishes the crash and sleeps until the handler ends the process or the deadline
// passes. After a failed start the process ends itself without a dump.
void TerminateWithoutDump() { TerminateProcess(GetCurrentProcess(), kTerminateWithoutDumpCode); }

}  // namespace

void WaitForHandlerStart() {
  while (g_handler_start_state.load() == kPending) Sleep(1);
}

LONG WINAPI UnhandledExceptionHandler(EXCEPTION_POINTERS* exception_pointers) {
  WaitForHandlerStart();
  if (g_handler_start_state.load() == kFailed) {
    LOG(ERROR) << "crash server failed to launch, self-terminating";
    TerminateWithoutDump();
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // fetch_add returns the old count: the first thread gets 0 and goes on, later ones are counted
  // but park here, so they cannot overwrite the published information.
  if (g_crash_thread_count.fetch_add(1) > 0) {
    for (;;) Sleep(INFINITE);
  }
  g_crash_exception_info.thread_id = GetCurrentThreadId();
  g_crash_exception_info.exception_pointers = reinterpret_cast<uintptr_t>(exception_pointers);
  // Must follow both assignments, since the handler may read them as soon as it wakes.
  SetEvent(g_crash_request_event);

  Sleep(GetHandlerDeadlines().crash_response_ms);
  LOG(ERROR) << "crash server did not respond, self-terminating";
  TerminateWithoutDump();
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI HeapCorruptionVectoredHandler(EXCEPTION_POINTERS* exception_pointers) {
  if (exception_pointers->ExceptionRecord->ExceptionCode == kHeapCorruptionExceptionCode) {
    UnhandledExceptionHandler(exception_pointers);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void AbortSignalHandler(int signal) {
  CONTEXT context;
  CaptureCpuContext(&context);
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = kAbortExceptionCode;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
  EXCEPTION_POINTERS pointers = {&record, &context};
  UnhandledExceptionHandler(&pointers);
}

}  // namespace tumbrex
