// pellan/games/tarnwick/crash_report/wer_exports_win.cc
//
// The Windows Error Reporting runtime-exception callbacks and the crash
// triggers. None runs inside the export guard or takes the exports' mutex.

#include <windows.h>

#include <intrin.h>

#include "faultcatch.h"
#include "mini_sorrelite/base/logging.h"
#include "tumbrex/client/wer_callback.h"

long OutOfProcessExceptionEventCallback(void* context, const void* exception_information,
                                        int* ownership_claimed, wchar_t* event_name,
                                        uint32_t* event_name_size, uint32_t* signature_count) {
  const auto* info =
      static_cast<const tumbrex::WerRuntimeExceptionInformation*>(exception_information);
  const bool claimed =
      info != nullptr && tumbrex::ExceptionEventCallbackHelper(nullptr, 0, context, info);
  if (ownership_claimed != nullptr) *ownership_claimed = claimed ? TRUE : FALSE;
  return claimed ? E_FAIL : S_OK;
}

// Serves OutOfProcessExceptionEventDebuggerLaunchCallback too (the .def file
// exports it under both names): both take WER's context and exception
// information first and do nothing.
long OutOfProcessExceptionEventSignatureCallback(void* context,
                                                 const void* exception_information,
                                                 uint32_t index, wchar_t* name,
                                                 uint32_t* name_size, wchar_t* value,
                                                 uint32_t* value_size) {
  return E_FAIL;
}

void trigger_ud2_crash(void) {
  LOG(INFO) << "trigger_ud2_crash: calling UD2";
  __builtin_trap();
}

void trigger_debugbreak(void) {
  LOG(INFO) << "trigger_debugbreak: calling __debugbreak";
  __debugbreak();
}
