// tumbrex/client/crash_time_state.h
//
// The process-wide blocks and handles that the crash client publishes for
// crash time. The crash handler program reads `g_crash_exception_info` and
// `g_non_crash_exception_info` out of this process's memory; the Windows
// Error Reporting callback, running in the WER process, reads and writes
// `g_wer_context`. Their layouts are a format shared with those programs.
//
// The handler start and attach fill the handles and the start state; the
// crash filters, the dump without a crash and the WER registration use them.
// Until a start or attach fills them the handles are INVALID_HANDLE_VALUE
// ("not connected"); a later start or attach overwrites them without closing
// the earlier ones.

#ifndef TUMBREX_CLIENT_CRASH_TIME_STATE_H_
#define TUMBREX_CLIENT_CRASH_TIME_STATE_H_

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "mini_sorrelite/base/lock.h"

namespace tumbrex {

#pragma pack(push, 1)

// Where a crash's (or a requested dump's) exception information lies, 12
// bytes.
struct ExceptionInfoBlock {
  // Address, in this process, of an EXCEPTION_POINTERS structure.
  uint64_t exception_pointers;
  // The thread that crashed or asked for the dump.
  uint32_t thread_id;
};

// The block registered with WER, 1440 bytes, 16-byte aligned. Fields follow
// each other back to back except that the context starts at offset 208.
struct alignas(16) WerContextBlock {
  static constexpr int32_t kVersion = 1;

  int32_t version;
  // Asks the handler program for a dump without a crash.
  HANDLE dump_request_event;
  // Set by the handler program when such a dump is written.
  HANDLE dump_done_event;
  // 1 while a dump without a crash waits for its end, else 0.
  uint8_t dump_in_progress;
  // Address of g_non_crash_exception_info (set by RegisterWerModule).
  uint64_t exception_info_address;
  // Addresses of exception_record and context_record (set by
  // RegisterWerModule).
  EXCEPTION_POINTERS exception_pointers;
  // Written by the WER callback.
  EXCEPTION_RECORD exception_record;
  uint8_t alignment_gap[11];
  CONTEXT context_record;
};

#pragma pack(pop)

static_assert(sizeof(ExceptionInfoBlock) == 12, "exception info size");
static_assert(offsetof(ExceptionInfoBlock, thread_id) == 8, "exception info layout");
static_assert(sizeof(WerContextBlock) == 1440, "WER context size");
static_assert(alignof(WerContextBlock) == 16, "WER context alignment");
static_assert(offsetof(WerContextBlock, dump_request_event) == 4, "WER context layout");
static_assert(offsetof(WerContextBlock, dump_done_event) == 12, "WER context layout");
static_assert(offsetof(WerContextBlock, dump_in_progress) == 20, "WER context layout");
static_assert(offsetof(WerContextBlock, exception_info_address) == 21, "WER context layout");
static_assert(offsetof(WerContextBlock, exception_pointers) == 29, "WER context layout");
static_assert(offsetof(WerContextBlock, exception_record) == 45, "WER context layout");
static_assert(offsetof(WerContextBlock, context_record) == 208, "WER context layout");
static_assert(sizeof(EXCEPTION_RECORD) == 152 && sizeof(CONTEXT) == 1232, "x64 records");

// Outcome of the handler start or attach.
enum HandlerStartState : int32_t {
  kPending = 0,
  kRunning = 1,
  kFailed = 2,
};

// Exit code of a process that ends itself without a dump.
inline constexpr DWORD kTerminateWithoutDumpCode = 0xFFFF7001;
// Exception code of a dump without a crash.
inline constexpr DWORD kSimulatedCrashExceptionCode = 0x0517A7ED;
// Exception code that the first vectored handler hands to the crash filter.
inline constexpr DWORD kHeapCorruptionExceptionCode = 0xC0000374;
// Exception code of the record built for the abort signal.
inline constexpr DWORD kAbortExceptionCode = 0x40000015;

// The exception information of a crash.
extern ExceptionInfoBlock g_crash_exception_info;
// The exception information of a dump without a crash, or one requested
// through WER.
extern ExceptionInfoBlock g_non_crash_exception_info;
// Version 1, both events INVALID_HANDLE_VALUE, the rest zero at load.
extern WerContextBlock g_wer_context;
// Asks the handler program for a crash dump; INVALID_HANDLE_VALUE at load.
extern HANDLE g_crash_request_event;
// kPending at load; written by the starting thread, polled by crashing
// threads without a lock.
extern std::atomic<HandlerStartState> g_handler_start_state;
// Number of threads that entered the crash filter.
extern std::atomic<int64_t> g_crash_thread_count;
// Serializes dumps without a crash; null until a start or attach creates it
// (each creates a new one and never frees the old).
extern base::Lock* g_dump_without_crash_lock;
// Initialized with debug information by every start and attach, never
// deleted; its address travels to the handler program.
extern CRITICAL_SECTION g_debug_critical_section;

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_CRASH_TIME_STATE_H_
