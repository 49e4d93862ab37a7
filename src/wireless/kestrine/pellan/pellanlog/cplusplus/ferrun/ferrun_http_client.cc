/*
 * Carries POST requests of the log-upload client over a network manager. A call copies its limits
 * into a network request, sends it, and has the manager's completion converted into an
 * `HttpResult` for the caller's callback. The client keeps the manager alive with a counted
 * reference, while a canceller holds just a weak one and the request's id.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/ferrun_http_client.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "ferrun/base/weak_referent.h"
#include "ferrun/net/http_request.h"
#include "ferrun/net/response_info.h"
#include "url/ferrun_url.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/internal/response_conversion.h"

namespace wireless_kestrine_pellan_pellanlog {

FerrunHttpClient::FerrunHttpClient(
    ferrun::base::ReferentPtr<ferrun::net::AbstractNetworkManager> manager)
    : manager_(std::move(manager)) {}

FerrunHttpClient::~FerrunHttpClient() {
  // `manager_` is dropped after this body ends, so the manager is alive for both calls.
  manager_->CancelAllRequests();
  manager_->AfterCancelAll();
}

HttpClient::Canceller FerrunHttpClient::SendPostHttpRequestAsync(
    std::string url, std::string body, std::map<std::string, std::string> headers,
    RequestLimits limits, ResponseCallback callback) {
  ferrun::net::HttpRequest request;
  request.method = ferrun::net::HttpRequest::kPost;
  request.headers = std::move(headers);
  request.body = std::move(body);
  // An infinite limit leaves the request's timeout at its default of 0.
  if (limits.timeout != absl::InfiniteDuration()) {
    // Rounding up turns 1500 microseconds into 2 ms. The lower bound of 1 keeps a zero timeout
    // from becoming 0, which would look like no limit.
    request.timeout = std::chrono::milliseconds(
        std::max<int64_t>(1, absl::ToInt64Milliseconds(absl::Ceil(limits.timeout, absl::Milliseconds(1)))));
  }
  request.max_response_body = limits.max_response_body;

  const ferrun::net::Url parsed_url(url.data(), url.size());
  const int32_t id = manager_->Send(
      parsed_url, request,
      [callback = std::move(callback)](std::string reply, const ferrun::net::ResponseInfo& info) {
        callback(internal::ToHttpResult(std::move(reply), info));
      });

  // A weak reference, so the canceller stays safe to call after the client
  // (and with it possibly the manager) is gone.
  ferrun::base::WeakReferentPtr<ferrun::net::AbstractNetworkManager> weak_manager(manager_.get());
  return [weak_manager, id] {
    // The acquired reference keeps the manager alive until `CancelRequest` returns.
    if (auto manager = weak_manager.Acquire()) manager->CancelRequest(id);
  };
}

}  // namespace wireless_kestrine_pellan_pellanlog
