// Loads tallyhost.dll as a platform process does and walks the telemetry
// road: the recorder, session invariants and global state, every kind of
// event, a new session and shutdown.
//
// With the registry value LogSource under
// HKEY_LOCAL_MACHINE\SOFTWARE\Quenby\Pellan Games, the recorder is
// initialized for that log source and uploads its batches to the
// log-collection service. Without it, the recorder is
// created on first use with the debug transport, which prints each batch.

#include <cstdint>
#include <cstdio>
#include <string>

#include "loaded_dll.h"
#include "tallyhost.h"

#define EXPORT(dll, name) (dll).Get<decltype(&name)>(#name)

namespace {

// The log source of the registry value, or 0 when there is none.
DWORD RegistryLogSource() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quenby\\Pellan Games", L"LogSource",
                   RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &value,
                   &size) != ERROR_SUCCESS) {
    return 0;
  }
  return value;
}

// A TarnwickClientInfo with build_version "1.0.0" (field 1) and build_type
// "release" (field 4), in protobuf binary encoding.
const std::string& ClientInfo() {
  static const std::string bytes = std::string("\x0a\x05" "1.0.0" "\x22\x07" "release");
  return bytes;
}

// A GlobalState with emulator_refresh_rate 60 (field 3).
const std::string& GlobalStateBytes() {
  static const std::string bytes = std::string("\x18\x3c");
  return bytes;
}

}  // namespace

int main() {
  LoadedDll dll(L"tallyhost.dll");

  const DWORD log_source = RegistryLogSource();
  if (log_source != 0) {
    const bool initialized = EXPORT(dll, initialize_recorder)(
        static_cast<int32_t>(log_source), ClientInfo().data(),
        static_cast<int32_t>(ClientInfo().size()));
    std::printf("initialize_recorder(%lu): %s\n", log_source,
                initialized ? "uploading batches" : "failed");
  } else {
    std::printf("No LogSource registry value: batches are printed by the debug transport\n");
  }

  // Session invariants and global state.
  EXPORT(dll, set_os_invariants)("10.0", "19045");
  EXPORT(dll, set_release_invariants)("1.0.0");
  EXPORT(dll, set_cpu_invariants)("ExampleVendor", "Model 7", 8, 16, 24);
  EXPORT(dll, set_gpu_invariants)("Example GPU", int64_t{8} << 30, "31.0.15");
  EXPORT(dll, set_disk_invariants)("NVME", int64_t{1} << 40);
  EXPORT(dll, set_memory_invariants)(int64_t{32} << 30, 3200, "PART-1");
  EXPORT(dll, set_locale_invariants)("CH", "de");
  EXPORT(dll, set_hypervisor_invariants)("WHPX", "10.0");
  EXPORT(dll, set_graphics_invariants)("API_HOST_VESKE_D3D");
  EXPORT(dll, set_motherboard_invariants)("Example Boards", "X1");
  EXPORT(dll, merge_global_state)(GlobalStateBytes().data(),
                                  static_cast<int32_t>(GlobalStateBytes().size()));
  const int64_t invariant_size = EXPORT(dll, get_session_invariants)(nullptr, 0);
  std::printf("Session invariants: %lld bytes\n", static_cast<long long>(invariant_size));

  // Every kind of event.
  EXPORT(dll, add_instant_event)(40001);
  EXPORT(dll, add_instant_event_with_descriptor)(40002, 3);
  EXPORT(dll, add_instant_event_with_metric)(40003, 42);
  EXPORT(dll, add_instant_event_with_package_details)(40004, "com.example.game", "2.1", 21);
  const int64_t duration = EXPORT(dll, start_duration_event)(40005);
  Sleep(5);
  EXPORT(dll, end_duration_event)(duration);
  EXPORT(dll, add_duration_event)(40006, 1500);
  for (int i = 0; i < 3; ++i) EXPORT(dll, increment_high_frequency_event)(40007);
  EXPORT(dll, increment_high_frequency_descriptor_event_step)(40008, 2, 5);
  // Frame times in milliseconds.
  for (int64_t frame : {16, 17, 33}) EXPORT(dll, increment_histogram_metric)(10008, frame);
  for (int64_t rate : {1000, 2500, 1800}) EXPORT(dll, increment_summarized_metric)(10019, rate);

  // A new session flushes what was recorded in the old one.
  EXPORT(dll, start_new_session)();
  EXPORT(dll, add_instant_event)(40009);
  EXPORT(dll, shutdown_recorder)();

  char last_batch[256];
  EXPORT(dll, get_last_batch_debug_string)(last_batch, sizeof(last_batch));
  std::printf("Last batch begins:\n%s\n", last_batch);
  return 0;
}
