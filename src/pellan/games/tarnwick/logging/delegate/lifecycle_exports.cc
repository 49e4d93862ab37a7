// pellan/games/tarnwick/logging/delegate/lifecycle_exports.cc
//
// Exported functions that create, replace and end the recorder, start
// sessions, and report the last batch and the log sources.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "absl/status/statusor.h"
#include "pellan/games/metricsrecorder/brindlemoor_transport.h"
#include "pellan/games/tarnwick/logging/delegate/caller_input.h"
#include "pellan/games/tarnwick/logging/delegate/delegate_state.h"
#include "pellan/games/tarnwick/logging/delegate/module_pin.h"
#include "tallyhost.h"
#include "tlog/log.h"
#include "util/task/source_location.h"

namespace {

using ::tarnwick::logging::SessionInvariants;
using ::tarnwick::logging::TarnwickRecorder;
using ::tarnwick::logging::delegate::DelegateState;
using ::tarnwick::logging::delegate::GetDelegateState;
using ::tarnwick::logging::delegate::GetRecorder;
using ::tarnwick::logging::delegate::GetTarnwickRecorder;
using ::tarnwick::logging::delegate::PinThisModule;
using ::tarnwick::logging::delegate::ParseSerialized;
using ::tarnwick::logging::delegate::Recorder;

// Manages the recorder that the DLL's exports share through one pointer in DelegateState.
// initialize_recorder and overwrite_recorder access the pointer directly under state.mutex, while
// the session and shutdown calls go through GetRecorder. Failures reach the caller as a log line
// and, where the function has a result, false. An explicit initialization has to come before the
// calls that create a recorder on first use, because it is refused once one is installed.
constexpr int64_t kRecorderInitializedTwice = 7;
constexpr int32_t kTarnwickRecorderLogSource = 1518;

}  // namespace

// Does the steps that can fail, parsing and creating the transport, before it stores anything, so
// after such a failure the pointer is still null and the call can be repeated. The lock is held to
// the end, so two callers cannot both find the pointer null.
extern "C" bool initialize_recorder(int32_t log_source, const void* client_info,
                                    int32_t length) {
  DelegateState& state = GetDelegateState();
  absl::MutexLock lock(&state.mutex);
  if (state.recorder != nullptr) {
    LOG(ERROR) << "Recorder was already initialized";
    state.recorder->IncrementHighFrequencyEvent(kRecorderInitializedTwice, 1);
    return false;
  }
  wireless_kestrine_pellan_pellanlog::TarnwickClientInfo info;
  if (!ParseSerialized(client_info, length, &info)) {
    LOG(ERROR) << "Unable to parse serialized TarnwickClientInfo message";
    return false;
  }
  absl::StatusOr<std::unique_ptr<pellan::games::metricsrecorder::BrindlemoorTransport>>
      transport = pellan::games::metricsrecorder::CreateTransport(log_source, std::move(info));
  if (!transport.ok()) {
    LOG(ERROR) << "Unable to create transport to initialize recorder: "
               << util::StatusText(transport.status());
    return false;
  }
  // The recorder's threads run this DLL's code, so the module must be pinned before they exist, or
  // a host's FreeLibrary could unload it under them. Pinning after the checks keeps the DLL
  // unloadable when initialization fails.
  PinThisModule();
  std::unique_ptr<TarnwickRecorder> recorder = tarnwick::logging::CreateDefaultRecorder();
  state.recorder = recorder.release();
  state.recorder->SetTransport(*std::move(transport));
  LOG(INFO) << "Successfully initialized recorder using log source value: " << log_source;
  return true;
}

extern "C" void initialize_brindlemoor_transport(intptr_t /*ignored*/, int32_t log_source) {
  std::unique_ptr<pellan::games::metricsrecorder::BrindlemoorTransport> transport =
      pellan::games::metricsrecorder::CreateTransport(log_source);
  if (transport == nullptr) {
    LOG(ERROR) << "Unable to initialize BrindlemoorTransport for log source value: "
               << log_source;
    return;
  }
  GetRecorder()->SetTransport(std::move(transport));
}

// The pointer must be null or come from a Recorder*, since a cast from void* adjusts nothing. Null
// allows a new creation or initialize_recorder call. The previous recorder is not deleted here.
extern "C" bool overwrite_recorder(void* recorder) {
  DelegateState& state = GetDelegateState();
  absl::MutexLock lock(&state.mutex);
  state.recorder = static_cast<Recorder*>(recorder);
  return true;
}

extern "C" void start_new_session(void) {
  GetRecorder()->StartNewSession(nullptr, /*flush_first=*/true);
}

extern "C" bool start_new_session_overwrite_invariants(const void* invariants, int32_t length) {
  auto parsed = std::make_unique<SessionInvariants>();
  if (!ParseSerialized(invariants, length, parsed.get())) {
    LOG(ERROR) << "Unable to parse serialized SessionInvariants message";
    // Null keeps the current invariants. The flush and the new session happen even for bad input,
    // so false means only that nothing was replaced.
    GetRecorder()->StartNewSession(nullptr, /*flush_first=*/true);
    return false;
  }
  GetRecorder()->StartNewSession(std::move(parsed), /*flush_first=*/true);
  return true;
}

extern "C" void shutdown_recorder(void) { GetRecorder()->Shutdown(); }

extern "C" void get_last_batch_debug_string(char* buffer, int32_t size) {
  TarnwickRecorder* recorder = GetTarnwickRecorder("get_last_batch_debug_string");
  const std::string text =
      recorder == nullptr ? std::string() : recorder->GetLastBatchDebugString();
  // Must come before the subtraction below: for size 0, the unsigned size - 1 would wrap to a huge
  // count.
  if (buffer == nullptr || size <= 0) return;
  // At most size - 1 characters, always followed by a NUL.
  const size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
  text.copy(buffer, count);
  buffer[count] = '\0';
}

extern "C" int32_t tarnwick_recorder_log_source(void) { return kTarnwickRecorderLogSource; }

extern "C" int32_t tarnwick_emulator_windows_log_source(void) {
  return kTarnwickRecorderLogSource;
}
