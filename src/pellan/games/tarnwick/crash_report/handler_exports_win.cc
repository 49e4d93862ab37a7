// pellan/games/tarnwick/crash_report/handler_exports_win.cc
//
// The exports that work on the crash handler object, under its mutex.

#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <optional>
#include <string>

#include "faultcatch.h"
#include "mini_sorrelite/base/logging.h"
#include "pellan/games/tarnwick/crash_report/annotation_arrays.h"
#include "pellan/games/tarnwick/crash_report/crash_handler_slot.h"
#include "pellan/games/tarnwick/crash_report/export_guard.h"
#include "pellan/games/tarnwick/crash_report/graphics_driver_info.h"
#include "pellan/games/tarnwick/crash_report/text_conversions.h"
#include "tumbrex/client/capture_context.h"
#include "tumbrex/client/tumbrex_client.h"

namespace {

using crash_reporter::CrashHandler;
using crash_reporter::RunExportGuarded;
using crash_reporter::WithCrashHandler;

// The capacity assumed by get_ipc_pipename, whose caller passes no size. A name of up to 260 bytes
// fits with its NUL.
constexpr uint32_t kPipeNameBufferSize = 261;

// Building a string_view from a null pointer is undefined, so null is turned into empty text
// first.
std::string_view NarrowOrEmpty(const char* text) { return text == nullptr ? "" : text; }

// Copies at most size - 1 bytes of `text` and a NUL into `buffer` (size > 0).
void CopyString(char* buffer, uint32_t size, const std::string& text) {
  // The comparison counts the NUL. With size 4 and "abcdef" it logs expected=7 got=4, and the
  // buffer receives "abc".
  if (size < text.size() + 1) {
    LOG(ERROR) << "Truncating string: bufsize expected=" << text.size() + 1 << " got=" << size;
  }
  // A size of 0 would wrap around in size - 1, which is why callers return before this for an
  // empty buffer.
  const size_t length = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// Common body of both pipe name exports, which differ only in where the size comes from.
void GetIpcPipeName(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  // Terminated before anything can fail, so the caller reads an empty string if the name does not
  // convert below.
  buffer[0] = '\0';
  // Held over both the null check and the use of the handler, so the pointer that was tested is
  // the one used.
  absl::MutexLock lock(&crash_reporter::internal::g_crash_handler_mutex);
  std::wstring name;
  if (crash_reporter::internal::g_crash_handler == nullptr) {
    LOG(ERROR) << "get_ipc_pipe_name: Crash handler is not initialized.";
  } else {
    name = crash_reporter::internal::g_crash_handler->GetIpcPipeName();
  }
  // Without a handler the name is still empty here, and the buffer then ends up as an empty
  // string.
  if (const std::optional<std::string> utf8 = crash_reporter::WideToUtf8Optional(name)) {
    CopyString(buffer, size, *utf8);
  }
  // Reads the buffer and not the name, so it shows what the caller receives, including any
  // truncation. It is logged after a refusal too.
  LOG(INFO) << "get_ipc_pipename pipe name is:" << buffer;
}

// Given to CopyAnnotationArrays together with FreeTaskMemory, so that the arrays handed to the
// caller can be freed with CoTaskMemFree.
void* AllocateTaskMemory(size_t size) { return CoTaskMemAlloc(size); }
void FreeTaskMemory(void* block) { CoTaskMemFree(block); }

}  // namespace

void get_ipc_pipe_name(char* buffer, uint32_t size) {
  RunExportGuarded("get_ipc_pipe_name", [&] { GetIpcPipeName(buffer, size); });
}

void get_ipc_pipename(char* buffer) {
  // Runs under the name get_ipc_pipe_name, the same one that the helper's error line uses.
  RunExportGuarded("get_ipc_pipe_name", [&] { GetIpcPipeName(buffer, kPipeNameBufferSize); });
}

void get_client_id(char* buffer, uint32_t size) {
  RunExportGuarded("get_client_id", [&] {
    // Leaves before the lock and before any logging. It also protects the write to buffer[0] and
    // the size - 1 in CopyString.
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    absl::MutexLock lock(&crash_reporter::internal::g_crash_handler_mutex);
    std::string client_id;
    if (crash_reporter::internal::g_crash_handler == nullptr) {
      LOG(ERROR) << "get_client_id: Crash handler is not initialized.";
    } else {
      client_id = crash_reporter::internal::g_crash_handler->GetClientId();
    }
    // With no handler this copies an empty string, so the caller can tell a refusal by buffer[0]
    // being NUL.
    CopyString(buffer, size, client_id);
    LOG(INFO) << "get_client_id guid is: " << buffer;
  });
}

void update_annotation(const char* key, const char* value) {
  RunExportGuarded("update_annotation", [&] {
    WithCrashHandler("update_annotation: Crash handler is not initialized.",
                     [&](CrashHandler& handler) {
                       // A null key or value is passed on as empty text and does not cause a
                       // refusal.
                       handler.UpdateAnnotation(NarrowOrEmpty(key), NarrowOrEmpty(value));
                       LOG(INFO) << "update_annotation: " << NarrowOrEmpty(key) << " = "
                                 << NarrowOrEmpty(value);
                     });
  });
}

void update_stack_traces(const char* text) {
  RunExportGuarded("update_stack_traces", [&] {
    WithCrashHandler("update_stack_traces: Crash handler not initialized.",
                     [&](CrashHandler& handler) {
                       // A view of the caller's text up to its NUL; the length logged below counts
                       // bytes, not characters.
                       const std::string_view trace = NarrowOrEmpty(text);
                       handler.UpdateStackTraces(trace);
                       LOG(INFO) << "update_stack_traces: updated annotation:" << trace
                                 << ". --Length = " << trace.size();
                     });
  });
}

void set_gpu_description(const char* description) {
  RunExportGuarded("set_gpu_description", [&] {
    WithCrashHandler("set_gpu_description: Crash handler not initialized.",
                     [&](CrashHandler& handler) {
                       // The adapters are enumerated only when a handler exists, because the
                       // lookup sits inside the callback. The range-for keeps the returned
                       // temporary map alive until the loop ends.
                       for (const auto& [key, value] :
                            crash_reporter::GetGpuAttributes(NarrowOrEmpty(description))) {
                         handler.UpdateAnnotation(key, value);
                       }
                     });
  });
}

void send_simulated_crash_report(void) {
  RunExportGuarded("send_simulated_crash_report", [&] {
    WithCrashHandler("send_simulated_crash_report: Crash handler not initialized.",
                     [&](CrashHandler&) {
                       LOG(INFO) << "send_simulated_crash_report: triggering crash dump";
                       CONTEXT context;
                       // Fills the context at this point, so the dump is given the state of this
                       // call and not that of an exception.
                       tumbrex::CaptureCpuContext(&context);
                       tumbrex::TumbrexClient::DumpWithoutCrash(context);
                     });
  });
}

// Returns the number of annotations and hands over two arrays that the caller must free. A return
// of 0 can mean bad arguments, no handler, no annotations or a failed allocation; in the first
// case at least one output was not supplied.
uint32_t get_annotations(char*** keys_out, char*** values_out) {
  return RunExportGuarded("get_annotations", [&]() -> uint32_t {
    // Each output is cleared on its own before the joint null check, so a caller who passes only
    // one of them still finds null in it.
    if (keys_out != nullptr) *keys_out = nullptr;
    if (values_out != nullptr) *values_out = nullptr;
    if (keys_out == nullptr || values_out == nullptr) return 0;
    absl::MutexLock lock(&crash_reporter::internal::g_crash_handler_mutex);
    // Stays empty when there is no handler. The copy below still runs then and gives the caller
    // two allocated arrays with a count of 0.
    crash_reporter::AnnotationMap annotations;
    if (crash_reporter::internal::g_crash_handler == nullptr) {
      LOG(ERROR) << "get_annotations: Crash handler is not initialized.";
    } else {
      annotations = crash_reporter::internal::g_crash_handler->GetAnnotations();
    }
    if (!crash_reporter::CopyAnnotationArrays(annotations, {&AllocateTaskMemory, &FreeTaskMemory},
                                              keys_out, values_out)) {
      LOG(ERROR) << "get_annotations: CoTaskMemAlloc failed";
      return 0;
    }
    return static_cast<uint32_t>(annotations.size());
  });
}

// Passes on only the address and size and reads none of the bytes here. The false argument is the
// result when no handler exists; otherwise the handler's own answer is returned.
bool add_memory_range(const char* base, size_t size) {
  return RunExportGuarded("add_memory_range", [&] {
    return WithCrashHandler("add_memory_range: Crash handler is not initialized.", false,
                            [&](CrashHandler& handler) {
                              return handler.AddMemoryRange(base, size);
                            });
  });
}

bool remove_memory_range(const char* base, size_t size) {
  return RunExportGuarded("remove_memory_range", [&] {
    return WithCrashHandler("remove_memory_range: Crash handler is not initialized.", false,
                            [&](CrashHandler& handler) {
                              return handler.RemoveMemoryRange(base, size);
                            });
  });
}

// Writes the counts only after the statistics were read successfully, so a refusal or a failure
// leaves the caller's values as they were.
bool dump_status(int32_t* pending, int32_t* uploaded, int32_t* skipped) {
  return RunExportGuarded("dump_status", [&] {
    return WithCrashHandler(
        "dump_status: Crash handler is not initialized.", false, [&](CrashHandler& handler) {
          const absl::StatusOr<crash_reporter::DatabaseStats> stats = handler.DumpStatus();
          if (!stats.ok()) {
            LOG(ERROR) << "dump_status: failed " << stats.status().ToString();
            return false;
          }
          // Each output is optional, so a caller can pass null for a count it does not want.
          if (pending != nullptr) *pending = stats->pending_not_uploaded;
          if (uploaded != nullptr) *uploaded = stats->completed_uploaded;
          if (skipped != nullptr) *skipped = stats->completed_not_uploaded;
          return true;
        });
  });
}

bool register_wer_module(const char* dll_path) {
  return RunExportGuarded("register_wer_module", [&] {
    return WithCrashHandler(
        "register_wer_module: Crash handler not initialized.", false,
        [&](CrashHandler& handler) {
          // A null path skips the conversion and ends in the same error as one that is not valid
          // UTF-8. Both are checked only once a handler exists, so before a registration the "not
          // initialized" line comes first.
          const std::optional<std::wstring> path =
              dll_path == nullptr ? std::nullopt : crash_reporter::Utf8ToWideOptional(dll_path);
          if (!path) {
            LOG(ERROR) << "register_wer_module: Invalid dll path";
            return false;
          }
          // The path has a value only if dll_path was not null, so it can be streamed directly
          // here.
          LOG(INFO) << "register_wer_module: calling WER registration with path: " << dll_path
                    << ".";
          return handler.RegisterWerModule(*path);
        });
  });
}
