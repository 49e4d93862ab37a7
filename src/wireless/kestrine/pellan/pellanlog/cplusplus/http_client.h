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

  using ResponseCallback = std::function<void(absl::StatusOr<HttpResponse>)>;
  // Asks the client to cancel the request it was returned for.
  using Canceller = std::function<void()>;

  virtual ~HttpClient() = default;

  // Sends a POST of `body` with `headers` to `url`. Calls `callback` exactly
  // once: normally on a network thread when the exchange ends, or on the
  // calling thread before returning when the request fails at once. Returns
  // a canceller for the request.
  virtual Canceller SendPostHttpRequestAsync(std::string url, std::string body,
                                             std::map<std::string, std::string> headers,
                                             ResponseCallback callback) = 0;
};

}  // namespace wireless_kestrine_pellan_pellanlog

#endif  // WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_HTTP_CLIENT_H_
