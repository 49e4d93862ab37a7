// tumbrex/client/wer_callback.h
//
// The work of the Windows Error Reporting runtime-exception callback. It
// runs inside the WER process, which loads the crash library there for a
// process that registered it (TumbrexClient::RegisterWerModule), and works
// on the crashed process from outside: it reads that process's
// g_wer_context, writes the exception information into it, asks its handler
// program for a dump and ends the process.

#ifndef TUMBREX_CLIENT_WER_CALLBACK_H_
#define TUMBREX_CLIENT_WER_CALLBACK_H_

#include <windows.h>

#include <cstddef>

namespace tumbrex {

// WER_RUNTIME_EXCEPTION_INFORMATION in full (MinGW's declaration lacks the
// fatal flag).
struct WerRuntimeExceptionInformation {
  DWORD size;
  HANDLE process;
  HANDLE thread;
  EXCEPTION_RECORD exception_record;
  CONTEXT context;
  PCWSTR report_id;
  BOOL is_fatal;
  DWORD reserved;
};
static_assert(offsetof(WerRuntimeExceptionInformation, is_fatal) == 1416, "fatal flag offset");

// Handles the crash that `info` describes, of a process whose registered
// context block lies at `context_address` in that process. With a non-zero
// `code_count`, only exception codes among the first `code_count` entries of
// `handled_codes` are taken. Returns true when the handler program wrote the
// dump and the crashed process was ended with the exception code; false (and
// nothing written) for a missing context address, a non-fatal crash or an
// `info` too short to hold the fatal flag, an unreadable block or one of
// another version, a block whose exception pointers are not those of its own
// record and context, or a handler program that does not answer within 10 s
// (1 s more when a dump without a crash is still in progress).
bool ExceptionEventCallbackHelper(const DWORD* handled_codes, size_t code_count,
                                  void* context_address,
                                  const WerRuntimeExceptionInformation* info);

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_WER_CALLBACK_H_
