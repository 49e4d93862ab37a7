// active_request.h: one outstanding request of a network manager.
//
// An `ActiveRequest` lives from `Send` until its last holder lets go. It
// delivers its response at most once: `DeliverResponse` atomically marks it
// delivered, so a "cancelled" delivery and a completed response never both
// reach the callback. A request with an empty callback never delivers.

#ifndef FERRUN_NET_ACTIVE_REQUEST_H_
#define FERRUN_NET_ACTIVE_REQUEST_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ferrun/base/referent.h"
#include "ferrun/base/weak_referent.h"
#include "ferrun/net/response_info.h"
#include "url/ferrun_url.h"

namespace ferrun {
namespace net {

class AbstractNetworkManager;

class ActiveRequest : public base::Referent {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts itself as live in `manager`, which must be held by a ReferentPtr.
  // `deadline` ends the exchange (none when absent); `max_response_body`
  // limits the body in bytes (0: no limit).
  ActiveRequest(int32_t id, const Url& url, ResponseCallback callback,
                AbstractNetworkManager* manager,
                std::optional<Clock::time_point> deadline = std::nullopt,
                uint64_t max_response_body = 0);
  ActiveRequest(const ActiveRequest&) = delete;
  ActiveRequest& operator=(const ActiveRequest&) = delete;
  // Destroys the callback without calling it, then leaves the manager's live
  // count (when the manager still exists).
  ~ActiveRequest() override;

  // Delivers `status` once: unregisters the request from its manager and
  // calls the callback with the body (empty for a cancellation) and the
  // response record, whose headers take over `header_lines` when given and
  // not empty. Returns false, doing nothing, when the request already
  // delivered or has no callback.
  bool DeliverResponse(RequestStatus status,
                       std::optional<std::vector<std::string>> header_lines = std::nullopt);

  int32_t id() const { return id_; }
  const Url& url() const { return url_; }
  // The response body so far; the platform half appends to it.
  std::string& body() { return body_; }
  // When the exchange must have ended; absent when it has no time limit.
  const std::optional<Clock::time_point>& deadline() const { return deadline_; }
  // Largest body accepted, in bytes; 0: no limit.
  uint64_t max_response_body() const { return max_response_body_; }

  void set_handed_to_platform() { handed_to_platform_.store(true); }
  bool handed_to_platform() const { return handed_to_platform_.load(); }

 private:
  const int32_t id_;
  const Url url_;
  std::string body_;
  ResponseCallback callback_;
  std::atomic<bool> delivered_;
  base::WeakReferentPtr<AbstractNetworkManager> manager_;
  std::atomic<bool> handed_to_platform_{false};
  const std::optional<Clock::time_point> deadline_;
  const uint64_t max_response_body_;
};

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_ACTIVE_REQUEST_H_
