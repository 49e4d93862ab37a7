// wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/ferrun_http_client.h
//
// `FerrunHttpClient` is the `HttpClient` of the log-upload client on top of
// the `ferrun::net` network layer. Each POST becomes one network request;
// every HTTP response, whatever its status code, reaches the callback as an
// `HttpResponse` with its header lines split, and a request that got no HTTP
// response reaches it as CANCELLED, INTERNAL or UNKNOWN with a description
// of the network layer's result. Destroying the client cancels every request
// still outstanding, so each callback is still called exactly once.
//
//   FerrunHttpClient client;
//   client.SendPostHttpRequestAsync(url, body, headers,
//       [](absl::StatusOr<HttpClient::HttpResponse> result) { ... });

#ifndef WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_FERRUN_FERRUN_HTTP_CLIENT_H_
#define WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_FERRUN_FERRUN_HTTP_CLIENT_H_

#include <map>
#include <string>

#include "ferrun/base/referent_ptr.h"
#include "ferrun/net/abstract_network_manager.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/http_client.h"

namespace wireless_kestrine_pellan_pellanlog {

class FerrunHttpClient : public HttpClient {
 public:
#ifdef _WIN32
  // Sends through a new `ferrun::net::WindowsNetworkManager` placed with the
  // memory source of the long lifetime class.
  FerrunHttpClient();
#endif
  // Sends through `manager`, which must not be null; the client holds one
  // reference to it.
  explicit FerrunHttpClient(ferrun::base::ReferentPtr<ferrun::net::AbstractNetworkManager> manager);
  FerrunHttpClient(const FerrunHttpClient&) = delete;
  FerrunHttpClient& operator=(const FerrunHttpClient&) = delete;
  // Cancels every outstanding request of the manager (each callback gets
  // CANCELLED) and drops the client's reference.
  ~FerrunHttpClient() override;

  // Posts `body` with `headers` to `url`; the network layer enforces
  // `limits` (a timeout is rounded up to whole milliseconds). The callback
  // runs on a network thread, or on the calling thread before this returns
  // when the network layer completes the request at once. The returned canceller may be
  // called from any thread, also after the client is gone (it then does
  // nothing for a request the client's destruction already cancelled).
  Canceller SendPostHttpRequestAsync(std::string url, std::string body,
                                     std::map<std::string, std::string> headers,
                                     RequestLimits limits, ResponseCallback callback) override;

 private:
  ferrun::base::ReferentPtr<ferrun::net::AbstractNetworkManager> manager_;
};

}  // namespace wireless_kestrine_pellan_pellanlog

#endif  // WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_FERRUN_FERRUN_HTTP_CLIENT_H_
