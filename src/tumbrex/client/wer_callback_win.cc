// tumbrex/client/wer_callback_win.cc

#include "tumbrex/client/wer_callback.h"

#include <cstdint>

#include "tumbrex/client/crash_time_state.h"
#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace {

// Limits the wait for a dump that was already running when the crash came.
constexpr DWORD kDumpInProgressWaitMs = 1000;
// Limits the wait for the crash dump itself, counted from the request.
constexpr DWORD kDumpWaitMs = 10000;

// Duplicates an event of `process` into this one, with the rights to wait on
// it and set it; an invalid owner on failure.
void DuplicateEvent(HANDLE process, HANDLE event, ScopedKernelHANDLE* duplicate) {
  // A handle value has meaning only in the process that owns it, so the values found in the block
  // cannot be waited on or set directly.
  HANDLE result = nullptr;
  if (DuplicateHandle(process, event, GetCurrentProcess(), &result,
                      SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, 0)) {
    duplicate->reset(result);
  }
}

// A partial write counts as a failure.
bool WriteTo(HANDLE process, uint64_t address, const void* data, size_t size) {
  SIZE_T written = 0;
  return WriteProcessMemory(process, reinterpret_cast<void*>(address), data, size, &written) &&
         written == size;
}

}  // namespace

// Goes from checks on `info` alone to reading the crashed process, and writes there only after
// every check has passed. The request event is set last, so the handler program finds the
// published block, the record and the context complete.
bool ExceptionEventCallbackHelper(const DWORD* handled_codes, size_t code_count,
                                  void* context_address,
                                  const WerRuntimeExceptionInformation* info) {
  // The size is tested before the flag is read, because a shorter structure does not contain the
  // flag.
  if (context_address == nullptr || info->size <= offsetof(WerRuntimeExceptionInformation, is_fatal) ||
      !info->is_fatal) {
    return false;
  }
  const DWORD code = info->exception_record.ExceptionCode;
  // With a count of 0 the list is not touched and may be null.
  if (code_count != 0) {
    bool handled = false;
    for (size_t i = 0; i < code_count; ++i) handled = handled || handled_codes[i] == code;
    if (!handled) return false;
  }

  WerContextBlock block;
  SIZE_T read = 0;
  if (!ReadProcessMemory(info->process, context_address, &block, sizeof(block), &read) ||
      read != sizeof(block) || block.version != WerContextBlock::kVersion) {
    return false;
  }

  ScopedKernelHANDLE dump_request;
  ScopedKernelHANDLE dump_done;
  DuplicateEvent(info->process, block.dump_request_event, &dump_request);
  DuplicateEvent(info->process, block.dump_done_event, &dump_done);
  if (!dump_request.is_valid() || !dump_done.is_valid()) return false;

  // This waits on the same event that later reports the crash dump.
  if (block.dump_in_progress == 1 &&
      WaitForSingleObject(dump_done.get(), kDumpInProgressWaitMs) != WAIT_OBJECT_0) {
    return false;
  }

  const uint64_t context_block = reinterpret_cast<uintptr_t>(context_address);
  ExceptionInfoBlock published = {};
  // This must be an address in the crashed process, so it is built from the block's address there
  // and not from the local copy.
  published.exception_pointers = context_block + offsetof(WerContextBlock, exception_pointers);
  published.thread_id = GetThreadId(info->thread);
  EXCEPTION_POINTERS pointers;
  memcpy(&pointers, reinterpret_cast<const char*>(&block) + offsetof(WerContextBlock, exception_pointers),
         sizeof(pointers));
  // The record and the context are written only into the block's own
  // fields: pointers read from the crashed process may point anywhere.
  if (reinterpret_cast<uintptr_t>(pointers.ExceptionRecord) !=
          context_block + offsetof(WerContextBlock, exception_record) ||
      reinterpret_cast<uintptr_t>(pointers.ContextRecord) !=
          context_block + offsetof(WerContextBlock, context_record)) {
    return false;
  }
  if (!WriteTo(info->process, block.exception_info_address, &published,
               sizeof(published)) ||
      !WriteTo(info->process, reinterpret_cast<uintptr_t>(pointers.ExceptionRecord),
               &info->exception_record, sizeof(EXCEPTION_RECORD)) ||
      !WriteTo(info->process, reinterpret_cast<uintptr_t>(pointers.ContextRecord), &info->context,
               sizeof(CONTEXT))) {
    // After a failed write no dump is requested, though earlier writes may already have taken
    // effect.
    return false;
  }

  SetEvent(dump_request.get());
  if (WaitForSingleObject(dump_done.get(), kDumpWaitMs) != WAIT_OBJECT_0) return false;
  // The process has to stay alive until the dump is reported done; only then is it ended.
  TerminateProcess(info->process, code);
  return true;
}

}  // namespace tumbrex
