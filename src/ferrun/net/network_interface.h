// network_interface.h: the interface through which requests are sent.
//
// `Send` registers a request and returns at once with its id; the callback
// is called exactly once later (or, for requests refused at once, before
// `Send` returns), on a thread of the implementation.
//
//   int32_t id = network->Send(url, request, [](std::string body,
//                                               const ResponseInfo& info) {...});
//   network->CancelRequest(id);

#ifndef FERRUN_NET_NETWORK_INTERFACE_H_
#define FERRUN_NET_NETWORK_INTERFACE_H_

#include <cstdint>

#include "ferrun/net/http_request.h"
#include "ferrun/net/response_info.h"
#include "url/ferrun_url.h"

namespace ferrun {
namespace net {

class NetworkInterface {
 public:
  virtual ~NetworkInterface() = default;

  // Starts `request` to `url`; returns its id (never 0), or 0 when the
  // request was completed at once. Never blocks on the network.
  virtual int32_t Send(const Url& url, const HttpRequest& request, ResponseCallback callback) = 0;

  // Delivers "cancelled" to request `id`; true when that happened or `id` is
  // 0, false when the request is unknown or already delivered.
  virtual bool CancelRequest(int32_t id) = 0;

  // Cancels every request, turns every later Send into an immediate
  // cancellation, and returns once no request object is left.
  virtual void CancelAllRequests() = 0;
};

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_NETWORK_INTERFACE_H_
