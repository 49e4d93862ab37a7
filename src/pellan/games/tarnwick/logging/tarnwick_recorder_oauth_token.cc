// pellan/games/tarnwick/logging/tarnwick_recorder_oauth_token.cc
//
// `TarnwickRecorder::SetOAuthToken`: the one recorder operation that knows
// the log-collection transport.

#include <memory>

#include "pellan/games/metricsrecorder/brindlemoor_transport.h"
#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"

namespace tarnwick {
namespace logging {

void TarnwickRecorder::SetOAuthToken(absl::string_view token) {
  std::shared_ptr<TransportInterface> transport;
  {
    absl::MutexLock lock(&state_mutex_);
    transport = transport_;
  }
  auto* brindlemoor =
      dynamic_cast<pellan::games::metricsrecorder::BrindlemoorTransport*>(transport.get());
  if (brindlemoor != nullptr) brindlemoor->SetAuthToken(token);
}

}  // namespace logging
}  // namespace tarnwick
