// tumbrex/client/internal/crash_filters.h
//
// The crash filters that a handler start or attach installs. They take no
// lock and log only when they end the process themselves. Until the start
// has finished they wait for it in 1 ms steps; after a failed start they end
// the process with kTerminateWithoutDumpCode. Otherwise only the first
// crashing thread goes on: it publishes its exception information in
// g_crash_exception_info, sets g_crash_request_event and waits for the
// handler program to end the process; later crashing threads sleep forever.

#ifndef TUMBREX_CLIENT_INTERNAL_CRASH_FILTERS_H_
#define TUMBREX_CLIENT_INTERNAL_CRASH_FILTERS_H_

#include <windows.h>

namespace tumbrex {

// Returns once g_handler_start_state is no longer kPending.
void WaitForHandlerStart();

// The unhandled-exception filter. Returns EXCEPTION_CONTINUE_SEARCH only
// after ending the process, or when the handler program did not react
// within the crash deadline (after ending the process too).
LONG WINAPI UnhandledExceptionHandler(EXCEPTION_POINTERS* exception_pointers);

// First vectored handler: hands heap corruption (0xC0000374) to
// UnhandledExceptionHandler, lets every other exception pass.
LONG WINAPI HeapCorruptionVectoredHandler(EXCEPTION_POINTERS* exception_pointers);

// SIGABRT handler: a crash with exception code 0x40000015 (non-continuable)
// and this handler's own context.
void AbortSignalHandler(int signal);

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_INTERNAL_CRASH_FILTERS_H_
