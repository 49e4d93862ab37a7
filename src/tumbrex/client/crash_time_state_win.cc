// tumbrex/client/crash_time_state_win.cc

#include "tumbrex/client/crash_time_state.h"

namespace tumbrex {

// Sets the process-wide crash state as it stands before any start or attach: the event handles
// hold INVALID_HANDLE_VALUE rather than null, and the critical section is zeroed storage that
// still needs initializing.
ExceptionInfoBlock g_crash_exception_info = {};
ExceptionInfoBlock g_non_crash_exception_info = {};
WerContextBlock g_wer_context = {WerContextBlock::kVersion, INVALID_HANDLE_VALUE,
                                 INVALID_HANDLE_VALUE};
HANDLE g_crash_request_event = INVALID_HANDLE_VALUE;
std::atomic<HandlerStartState> g_handler_start_state{kPending};
std::atomic<int64_t> g_crash_thread_count{0};
base::Lock* g_dump_without_crash_lock = nullptr;
CRITICAL_SECTION g_debug_critical_section;

}  // namespace tumbrex
