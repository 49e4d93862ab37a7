// wireless/kestrine/pellan/pellanlog/cplusplus/http_client.h
//
// `HttpClient` is the one network operation the log-upload client needs: an
// asynchronous POST of a body with headers, completed through a callback
// with either the HTTP response (whatever its status code) or an error
// status when no response arrived.

#ifndef WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_HTTP_CLIENT_H_
#define WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_HTTP_CLIENT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/time/time.h"

namespace wireless_kestrine_pellan_pellanlog {

class HttpClient {
 public:
  struct HttpResponse {
    int32_t status_code = 0;
    std::string body;
    // Header lines of the form name:value, split at the first colon,
    // untrimmed; a repeated name keeps its last value.
    std::map<std::string, std::string> headers;
    // Header lines without a colon, in order (the status line excepted).
    std::vector<std::string> unparsed_headers;
  };

  // Bounds of one request.
  struct RequestLimits {
    // Overall time from sending to the callback; when it passes, the
    // request fails with an error status. Infinite: no bound.
    absl::Duration timeout = absl::InfiniteDuration();
    // Largest reply body accepted, in bytes; a longer reply fails with an
    // error status. 0: no bound.
    uint64_t max_response_body = 0;
  };

  using ResponseCallback = std::function<void(absl::StatusOr<HttpResponse>)>;
  // Asks the client to cancel the request it was returned for.
  using Canceller = std::function<void()>;

  virtual ~HttpClient() = default;

  // Sends a POST of `body` with `headers` to `url` within `limits`. Calls
  // `callback` exactly once: normally on a network thread when the exchange
  // ends or its time is up, or on the calling thread before returning when
  // the request fails at once. Redirects are not followed: a 3xx reply is
  // an `HttpResponse` like any other. Returns a canceller for the request.
  virtual Canceller SendPostHttpRequestAsync(std::string url, std::string body,
                                             std::map<std::string, std::string> headers,
                                             RequestLimits limits,
                                             ResponseCallback callback) = 0;
};

}  // namespace wireless_kestrine_pellan_pellanlog

#endif  // WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_HTTP_CLIENT_H_
