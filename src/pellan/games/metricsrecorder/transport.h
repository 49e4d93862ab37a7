// pellan/games/metricsrecorder/transport.h
//
// `TransportInterface` is where a recorder delivers each flushed batch: the
// serialized batch and the `SendOptions` metadata that travels with it. A
// transport deals with its own failures (prints or logs them) and reports
// nothing back. Two flushes may call one transport at once.

#ifndef PELLAN_GAMES_METRICSRECORDER_TRANSPORT_H_
#define PELLAN_GAMES_METRICSRECORDER_TRANSPORT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

// Metadata of one batch, copied from the recorder at flush time.
struct SendOptions {
  // Opaque experiment token.
  std::optional<std::string> experiment_token;
  // Pseudonymous cookie.
  std::optional<std::string> cookie;
  // Test codes, in no meaningful order.
  absl::flat_hash_set<int64_t> test_codes;
};

class TransportInterface {
 public:
  virtual ~TransportInterface() = default;

  // Delivers one serialized batch. `payload` is valid only during the call.
  virtual void Send(absl::string_view payload, SendOptions options) = 0;

  // As `Send`, but delivers at once, bypassing any delay the transport would
  // otherwise observe. Used by the last flush at shutdown.
  virtual void SendNow(absl::string_view payload, SendOptions options) = 0;
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_TRANSPORT_H_
