// pellan/games/tarnwick/logging/delegate/delegate_state.h
//
// The process-wide state behind tallyhost's exported functions: the one
// installed recorder and the registry reader. The delegate never destroys a
// recorder; a recorder that is replaced stays alive, so a caller that fetched
// it just before the replacement finishes its call on it.
//
//   MetricsRecorder<RecordDetails>* recorder = GetRecorder();
//   recorder->AddInstantEvent(10001);

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_DELEGATE_STATE_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_DELEGATE_STATE_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "absl/base/call_once.h"
#include "absl/base/thread_annotations.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "pellan/games/metricsrecorder/metrics_recorder.h"
#include "pellan/games/tarnwick/logging/delegate/registry_util.h"
#include "pellan/games/tarnwick/logging/schema_types.h"
#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"

namespace tarnwick {
namespace logging {
namespace delegate {

using Recorder = pellan::games::metricsrecorder::MetricsRecorder<RecordDetails>;

// One per process, constant-initialized (all empty at load).
struct DelegateState {
  // Guards `recorder` only. Taken before any lock of a recorder, never while
  // one is held.
  absl::Mutex mutex{absl::kConstInit};
  // The installed recorder; not owned.
  Recorder* recorder ABSL_GUARDED_BY(mutex) = nullptr;
  // Made once by `GetRegistryUtil`, never destroyed.
  absl::once_flag registry_util_once;
  RegistryUtil* registry_util = nullptr;
};

// The process's delegate state.
DelegateState& GetDelegateState();

// The installed recorder. When none is installed, creates one with the
// debug transport, gives it the registry's log-collection transport when one
// can be made, installs it and records the access before initialization
// (code 6). Never null.
Recorder* GetRecorder();

// The installed recorder as a `TarnwickRecorder`, or null (after an ERROR
// line naming `operation`) when `overwrite_recorder` installed another kind.
// Creates the recorder lazily as `GetRecorder` does.
TarnwickRecorder* GetTarnwickRecorder(absl::string_view operation);

// Reads the log source from the registry value LogSource of
// HKEY_LOCAL_MACHINE\SOFTWARE\Quenby\Pellan Games through `registry_util`
// and gives `recorder` a log-collection transport for it; when that fails
// and `fallback_log_source` is given, tries the fallback. Logs each outcome.
// Returns `recorder`, which keeps its transport when no new one was made.
std::unique_ptr<Recorder> AttachTransportFromRegistry(
    std::optional<int32_t> fallback_log_source, RegistryUtil* registry_util,
    std::unique_ptr<Recorder> recorder);

// The process-wide system registry reader, made on first use.
RegistryUtil* GetRegistryUtil();

}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_DELEGATE_STATE_H_
