// wireless/kestrine/pellan/pellanlog/cplusplus/portable_brindlemoor_uploader.h
//
// `PortableBrindlemoorUploader` is the client side of the log-collection
// protocol. Each `Upload` takes one batch of events out of a `LogStore`,
// posts it as one serialized `LogRequest` through an `HttpClient`, blocks
// until the outcome is known and deletes the batch from the store only when
// the service accepted it (HTTP 200) or rejected it as malformed (HTTP 400).
// Every HTTP reply also sets how long the uploader waits before the next
// request; `CheckUploadAllowed` reports whether that wait is over.
//
// Every request is bounded: it fails (keeping its events) when no reply has
// arrived within `Limits::request_timeout` or the reply body is longer than
// `Limits::max_response_body`, and its body never exceeds
// `Limits::max_request_body`: a store's oldest events go out in as many
// uploads as that takes, and an event too large for any request is dropped
// alone with an ERROR line.
//
// Not thread-safe: `CheckUploadAllowed`, `ClearUploadDelay`,
// `SetQuesselCookie` and `Upload` must not run on one uploader at once.

#ifndef WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_PORTABLE_BRINDLEMOOR_UPLOADER_H_
#define WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_PORTABLE_BRINDLEMOOR_UPLOADER_H_

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "util/time/clock.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/http_client.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/proto/log_context.pb.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/store/log_store.h"
#include "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.pb.h"

namespace wireless_kestrine_pellan_pellanlog {

class PortableBrindlemoorUploader {
 public:
  // Returns the current OAuth access token; empty when none is available.
  using TokenProvider = std::function<std::string()>;

  struct Limits {
    // From sending a request to giving up on its reply.
    absl::Duration request_timeout = absl::Seconds(30);
    // Largest reply body read; a reply is one small LogResponse.
    uint64_t max_response_body = uint64_t{1} << 20;
    // Largest request body sent: far below protobuf's 2 GiB limit and
    // within what a collector accepts.
    uint64_t max_request_body = uint64_t{32} << 20;
  };

  // Posts to `server_url` through `http_client`; reads the time from
  // `clock`, which is not owned and must outlive the uploader. The first
  // upload is allowed at once.
  PortableBrindlemoorUploader(std::unique_ptr<HttpClient> http_client,
                              TokenProvider token_provider, absl::string_view server_url,
                              util::Clock* clock);
  // As above, with `limits` in place of the default limits.
  PortableBrindlemoorUploader(std::unique_ptr<HttpClient> http_client,
                              TokenProvider token_provider, absl::string_view server_url,
                              util::Clock* clock, const Limits& limits);
  // As above, with the process-wide real-time clock and the default limits.
  PortableBrindlemoorUploader(std::unique_ptr<HttpClient> http_client,
                              TokenProvider token_provider, absl::string_view server_url);
  PortableBrindlemoorUploader(const PortableBrindlemoorUploader&) = delete;
  PortableBrindlemoorUploader& operator=(const PortableBrindlemoorUploader&) = delete;
  virtual ~PortableBrindlemoorUploader() = default;

  // Sends the oldest batch of `store` that fits one request and waits for
  // the outcome, which the client delivers within the request timeout. Returns OK for an empty store
  // or an accepted batch; otherwise the gate's FAILED_PRECONDITION, the HTTP
  // client's transport error (a timeout or an over-long reply among them),
  // INTERNAL when the request cannot be serialized, or the status mapped
  // from the HTTP code (400 INVALID_ARGUMENT, 401 UNAUTHENTICATED, 403
  // PERMISSION_DENIED, other UNKNOWN, a redirect included). Failures are
  // logged at ERROR. Oldest events too large for any request are deleted
  // first, each with an ERROR line.
  virtual absl::Status Upload(LogStore* store);

  // Uses `cookie` in place of the log context's cookie in every later
  // request; an empty text switches the override off.
  virtual void SetQuesselCookie(absl::string_view cookie);

  // OK when the wait requested by the last reply is over; otherwise
  // FAILED_PRECONDITION naming the instant the wait ends.
  absl::Status CheckUploadAllowed() const;

  // Ends any requested wait, until the next reply sets a new one.
  void ClearUploadDelay();

 private:
  std::future<absl::Status> SendToBrindlemoorAsync(const cplusplus::proto::LogContext& context,
                                                   const LogEventSet& batch);
  // Sets every field of `request` but its events.
  void BuildRequestHeader(const cplusplus::proto::LogContext& context, LogRequest* request);
  void BuildLogRequest(const cplusplus::proto::LogContext& context, const LogEventSet& batch,
                       LogRequest* request);
  // Reads the oldest events of `store` that fit one request, deleting
  // (with an ERROR line each) those that fit none.
  absl::StatusOr<std::unique_ptr<LogEventSet>> ReadSendable(
      LogStore* store, const cplusplus::proto::LogContext& context);
  absl::Status HandleResponse(HttpClient::HttpResponse response);

  TokenProvider token_provider_;
  std::string server_url_;
  std::unique_ptr<HttpClient> http_client_;
  util::Clock* const clock_;
  const Limits limits_;
  // Events dropped so far for being too large for any request.
  int64_t oversized_events_dropped_ = 0;
  absl::Time not_valid_until_ = absl::UnixEpoch();
  std::string cookie_override_;
};

}  // namespace wireless_kestrine_pellan_pellanlog

#endif  // WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_PORTABLE_BRINDLEMOOR_UPLOADER_H_
