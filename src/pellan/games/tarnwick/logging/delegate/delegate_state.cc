// pellan/games/tarnwick/logging/delegate/delegate_state.cc

#include "pellan/games/tarnwick/logging/delegate/delegate_state.h"

#include <utility>

#include "pellan/games/metricsrecorder/brindlemoor_transport.h"
#include "pellan/games/tarnwick/logging/delegate/module_pin.h"
#include "tlog/log.h"
#include "util/task/source_location.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

// Keeps the process's one recorder and one registry reader, creating each on first use. A caller
// that comes before any recorder is installed gets a default one, with a transport for the
// registry's log source when that can be made. Creation runs under the state's mutex, so two early
// callers cannot each install a recorder.
constexpr int64_t kRecorderAccessBeforeInitialization = 6;

// Constant initialization leaves no constructor to run first, so the state is usable however early
// a call arrives.
ABSL_CONST_INIT DelegateState delegate_state;

const RegistryLocation& LogSourceLocation() {
  // Never deleted, so no destructor at exit can take it from a thread that still reads it.
  static const RegistryLocation* const location = new RegistryLocation{
      RegistryRoot::kLocalMachine, L"SOFTWARE\\Quenby\\Pellan Games", L"LogSource"};
  return *location;
}

}  // namespace

DelegateState& GetDelegateState() { return delegate_state; }

Recorder* GetRecorder() {
  DelegateState& state = GetDelegateState();
  absl::MutexLock lock(&state.mutex);
  if (state.recorder == nullptr) {
    LOG(ERROR) << "Accessed recorder before initialization, using registry as fallback";
    PinThisModule();
    // No fallback is given here: without a usable registry value the recorder keeps the transport
    // it was created with.
    std::unique_ptr<Recorder> recorder = AttachTransportFromRegistry(
        std::nullopt, GetRegistryUtil(), CreateDefaultRecorder());
    // The state holds a plain pointer; without the release, the recorder would be destroyed at the
    // end of this block.
    state.recorder = recorder.release();
    // Still under the mutex, so this event comes before those of callers that get the recorder
    // from here.
    state.recorder->AddInstantEvent(kRecorderAccessBeforeInitialization);
  }
  return state.recorder;
}

TarnwickRecorder* GetTarnwickRecorder(absl::string_view operation) {
  auto* recorder = dynamic_cast<TarnwickRecorder*>(GetRecorder());
  if (recorder == nullptr) {
    LOG(ERROR) << "Installed recorder is not a TarnwickRecorder; " << operation
               << " needs one";
  }
  return recorder;
}

std::unique_ptr<Recorder> AttachTransportFromRegistry(
    std::optional<int32_t> fallback_log_source, RegistryUtil* registry_util,
    std::unique_ptr<Recorder> recorder) {
  using pellan::games::metricsrecorder::CreateTransport;
  LOG(INFO) << "Creating BrindlemoorTransport from registry";
  const absl::StatusOr<uint32_t> value = registry_util->ReadDword(LogSourceLocation());
  if (!value.ok()) {
    LOG(ERROR) << "Unable to read log source value from registry: "
               << util::StatusText(value.status());
  } else {
    // A REG_DWORD names the log source; as a signed number it matches no
    // listed source when it does not fit.
    const int log_source = static_cast<int>(*value);
    std::unique_ptr<pellan::games::metricsrecorder::BrindlemoorTransport> transport =
        CreateTransport(log_source);
    if (transport != nullptr) {
      recorder->SetTransport(std::move(transport));
      LOG(INFO) << "Successfully created BrindlemoorTransport using log source value read "
                   "from registry: "
                << *value;
      return recorder;
    }
    LOG(ERROR) << "Unable to create BrindlemoorTransport using log source value read from "
                  "registry: "
               << *value;
  }
  // Reached both when the value could not be read and when no transport came of it.
  if (!fallback_log_source.has_value()) return recorder;
  std::unique_ptr<pellan::games::metricsrecorder::BrindlemoorTransport> transport =
      CreateTransport(*fallback_log_source);
  if (transport != nullptr) {
    recorder->SetTransport(std::move(transport));
    LOG(INFO) << "Successfully created BrindlemoorTransport using fallback log source: "
              << *fallback_log_source;
  } else {
    LOG(ERROR) << "Unable to create BrindlemoorTransport using fallback log source value: "
               << *fallback_log_source;
  }
  return recorder;
}

RegistryUtil* GetRegistryUtil() {
  DelegateState& state = GetDelegateState();
  // A once flag rather than the state's mutex: GetRecorder calls this with the mutex held, and
  // absl::Mutex is not reentrant, so locking it here would deadlock.
  absl::call_once(state.registry_util_once,
                  [&state] { state.registry_util = new RegistryUtilImpl(); });
  return state.registry_util;
}

}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
