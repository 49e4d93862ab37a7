// pellan/games/metricsrecorder/brindlemoor_transport.h
//
// `BrindlemoorTransport` delivers the recorder's batches to the log-collection
// service. Each batch becomes the payload of one log event in the
// process-wide in-memory store of the transport's log context; every `Send`
// then uploads the oldest stored events unless the service asked for a wait
// that has not passed yet. Failures are logged at ERROR and dropped; events
// that were not uploaded stay in the store for a later upload.
//
// `CreateTransport` builds a transport for one of the recorder's log sources
// (1518, 1649, 2003) that posts to the compiled-in upload URL.
//
//   absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> transport =
//       CreateTransport(1518, std::move(client_info));
//   if (transport.ok()) recorder->SetTransport(*std::move(transport));
//
// Safe for concurrent use: `Send`, `SendNow` and `SetAuthToken` may run on
// several threads at once; uploads run one at a time.

#ifndef PELLAN_GAMES_METRICSRECORDER_BRINDLEMOOR_TRANSPORT_H_
#define PELLAN_GAMES_METRICSRECORDER_BRINDLEMOOR_TRANSPORT_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "pellan/games/metricsrecorder/transport.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/brindlemoor_logger.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/http_client.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/portable_brindlemoor_uploader.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/proto/log_context.pb.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/store/in_memory_log_store.h"
#include "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.pb.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

class BrindlemoorTransport : public TransportInterface {
 public:
  // Makes the HTTP client of a new transport's uploader.
  using HttpClientFactory =
      std::function<std::unique_ptr<wireless_kestrine_pellan_pellanlog::HttpClient>()>;

  // Creates a transport over the store of `context` (batch limit 1000) that
  // posts to `url` through the platform's HTTP client (a `FerrunHttpClient`
  // on Windows). Fails with the store's error, or with FAILED_PRECONDITION
  // on a platform without an HTTP client.
  static absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> Create(
      const wireless_kestrine_pellan_pellanlog::cplusplus::proto::LogContext& context,
      absl::string_view url);
  // As above, with the uploader's client made by `make_http_client` and
  // the uploader's `limits`; an empty factory, or one that returns null,
  // gives FAILED_PRECONDITION.
  static absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> Create(
      const wireless_kestrine_pellan_pellanlog::cplusplus::proto::LogContext& context,
      absl::string_view url, const HttpClientFactory& make_http_client,
      const wireless_kestrine_pellan_pellanlog::PortableBrindlemoorUploader::Limits& limits =
          {});

  BrindlemoorTransport(const BrindlemoorTransport&) = delete;
  BrindlemoorTransport& operator=(const BrindlemoorTransport&) = delete;
  // Events not yet uploaded stay in the store.
  ~BrindlemoorTransport() override = default;

  // Stores `payload` as one event carrying the options' experiment token and
  // test codes, takes a cookie from `options` for this and every later
  // request (an absent one keeps the last), then uploads unless the
  // service's wait is still running. Blocks for the whole upload, and first
  // for an upload another thread runs, at most as long as one upload may
  // take; when that one does not end in time, the batch stays stored.
  void Send(absl::string_view payload, SendOptions options) override;

  // Ends any wait the service asked for, then sends as `Send` does. As the
  // last flush's send, logs one ERROR line counting the events that are
  // still not delivered afterwards.
  void SendNow(absl::string_view payload, SendOptions options) override;

  // Uses a copy of `token` as the OAuth bearer token of later requests; an
  // empty token sends requests without one.
  virtual void SetAuthToken(absl::string_view token);

 private:
  BrindlemoorTransport(wireless_kestrine_pellan_pellanlog::InMemoryLogStore* store,
                       std::unique_ptr<wireless_kestrine_pellan_pellanlog::BrindlemoorLogger> logger,
                       absl::Duration uploader_wait);

  // The uploader's token provider.
  std::string GetAuthToken() const;

  // Send and SendNow; `clear_delay` ends the service's wait first.
  void Deliver(absl::string_view payload, const SendOptions& options, bool clear_delay);
  // Waits, at most `uploader_wait_`, until no other thread uses the uploader,
  // then takes it and applies the pending cookie and delay changes. False
  // when it stayed in use.
  bool TakeUploader();

  // Guards the uploader's hand-over; never held during an upload, so never
  // together with `token_mutex_` (the token provider runs inside `Upload`).
  absl::Mutex upload_mutex_;
  mutable absl::Mutex token_mutex_;
  wireless_kestrine_pellan_pellanlog::InMemoryLogStore* const store_;
  const std::unique_ptr<wireless_kestrine_pellan_pellanlog::BrindlemoorLogger> logger_;
  // As long as one upload may take.
  const absl::Duration uploader_wait_;
  bool uploader_free_ ABSL_GUARDED_BY(upload_mutex_) = true;
  std::optional<std::string> pending_cookie_ ABSL_GUARDED_BY(upload_mutex_);
  bool pending_clear_delay_ ABSL_GUARDED_BY(upload_mutex_) = false;
  // Used only by the thread that took it (`uploader_free_` false).
  std::unique_ptr<wireless_kestrine_pellan_pellanlog::PortableBrindlemoorUploader> uploader_;
  std::string oauth_token_ ABSL_GUARDED_BY(token_mutex_);
};

// Where the transports of `CreateTransport` post, and how they make their
// HTTP client.
struct UploadEndpoint {
  std::string url;
  BrindlemoorTransport::HttpClientFactory make_http_client;
};

// "https://<host>/log?hasfast=true" with the host chosen at build time, and
// the platform's HTTP client (a `FerrunHttpClient` per transport on
// Windows; none elsewhere).
UploadEndpoint DefaultUploadEndpoint();

// Creates a transport for `log_source` (1518, 1649 or 2003) whose requests
// describe the sender as a TARNWICK client with `client_info`. Any other log
// source gives INVALID_ARGUMENT "Invalid log source value: <n>"; a transport
// that cannot be made gives its error.
absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> CreateTransport(
    int log_source, wireless_kestrine_pellan_pellanlog::TarnwickClientInfo client_info,
    const UploadEndpoint& endpoint = DefaultUploadEndpoint());

// As above without client details (the log context has an empty account
// name and a TARNWICK client type only). Returns null, logging nothing, for
// a log source not listed above or a transport that cannot be made. Never
// shares a store with the other form.
std::unique_ptr<BrindlemoorTransport> CreateTransport(
    int log_source, const UploadEndpoint& endpoint = DefaultUploadEndpoint());

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_BRINDLEMOOR_TRANSPORT_H_
