// pellan/games/metricsrecorder/debug_transport.h
//
// `DebugTransport<Batch>` prints every batch to standard output instead of
// sending it: the token and cookie lines when present, then "Exporting:\n"
// and the batch in protobuf text format, or "Export failed (unable to parse
// from string)" when the payload does not parse as a `Batch`. Test codes are
// never printed. Each piece is a separate write, so the output of two
// concurrent batches may interleave.

#ifndef PELLAN_GAMES_METRICSRECORDER_DEBUG_TRANSPORT_H_
#define PELLAN_GAMES_METRICSRECORDER_DEBUG_TRANSPORT_H_

#include <cstdio>
#include <string>

#include "absl/strings/string_view.h"
#include "pellan/games/metricsrecorder/transport.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

template <typename Batch>
class DebugTransport : public TransportInterface {
 public:
  void Send(absl::string_view payload, SendOptions options) override {
    if (options.experiment_token.has_value()) {
      Write("Experiment token: ");
      Write(*options.experiment_token);
      Write("\n");
    }
    if (options.cookie.has_value()) {
      Write("Quessel cookie: ");
      Write(*options.cookie);
      Write("\n");
    }
    Batch batch;
    if (batch.ParsePartialFromArray(payload.data(),
                                    static_cast<int>(payload.size()))) {
      Write("Exporting:\n");
      Write(batch.DebugString());
    } else {
      Write("Export failed (unable to parse from string)");
    }
  }

  void SendNow(absl::string_view payload, SendOptions options) override {
    SendOptions copy = options;
    Send(payload, std::move(copy));
  }

 private:
  static void Write(absl::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_DEBUG_TRANSPORT_H_
