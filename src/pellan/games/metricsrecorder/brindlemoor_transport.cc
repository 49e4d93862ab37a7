/*
 * Turns each batch into a stored log event and uploads from the store on the calling thread. The
 * `CreateTransport` forms check the log source and build the log context; `Create` then joins
 * store, logger, HTTP client and uploader. `Send` and `SendNow` both run `Deliver`, which stores
 * the event first, takes the single uploader, uploads and gives it back. Cookie and delay changes
 * wait in pending fields until a thread owns the uploader. No mutex of the transport is held while
 * an upload runs.
 */
#include "pellan/games/metricsrecorder/brindlemoor_transport.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/time/time.h"
#include "pellan/games/metricsrecorder/internal/platform_http_client.h"
#include "tlog/log.h"
#include "util/task/source_location.h"
#include "util/task/status_builder.h"
#include "wireless/kestrine/pellan/pellanlog/proto/log_source_enum.pb.h"

#ifndef BRINDLEMOOR_UPLOAD_HOST
#error "BRINDLEMOOR_UPLOAD_HOST names the log-collection host"
#endif

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

namespace pellanlog = ::wireless_kestrine_pellan_pellanlog;
using LogContext = pellanlog::cplusplus::proto::LogContext;

constexpr int32_t kBatchLimit = 1000;
constexpr char kSendFailure[] = "Failed to send request to Brindlemoor: ";

// Logs `status` at ERROR with the send-failure words in front, and drops it.
void LogSendFailure(absl::Status status,
                    util::SourceLocation location = util::SourceLocation::current()) {
  // The location is a default argument, so it is taken where the helper is called and the log line
  // points at the failing step in `Deliver`.
  absl::Status logged = util::StatusBuilder(std::move(status), location)
                            .SetLogging(absl::LogSeverity::kError)
                            .SetJoinStyle(util::StatusBuilder::JoinStyle::kPrepend)
                        << kSendFailure;
  logged.IgnoreError();
}

// Both `CreateTransport` forms ask this before casting the integer to the enum, so the cast sees
// only the three listed values.
bool IsRecorderLogSource(int log_source) {
  switch (log_source) {
    case pellanlog::LogSourceEnum::TARNWICK_RECORDER:
    case pellanlog::LogSourceEnum::TARNWICK_RECORDER_TESTING:
    case pellanlog::LogSourceEnum::TARNWICK_RECORDER_AUTOMATION:
      return true;
    default:
      return false;
  }
}

}  // namespace

absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> BrindlemoorTransport::Create(
    const LogContext& context, absl::string_view url) {
  return Create(context, url, internal::PlatformHttpClientFactory());
}

absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> BrindlemoorTransport::Create(
    const LogContext& context, absl::string_view url, const HttpClientFactory& make_http_client,
    const pellanlog::PortableBrindlemoorUploader::Limits& limits) {
  // Calling an empty `std::function` would throw. Testing it here also means that a platform
  // without a client gets its error before a store is looked up or created.
  if (!make_http_client) {
    return absl::FailedPreconditionError("No HTTP client for uploads on this platform");
  }
  pellanlog::InMemoryLogStore::Options options;
  options.log_context = context;
  options.batch_limit = kBatchLimit;
  // The pointer is not owned: the store belongs to the process and is shared by transports with
  // the same context, so it outlives this one.
  absl::StatusOr<pellanlog::InMemoryLogStore*> store =
      pellanlog::InMemoryLogStore::GetOrCreate(options);
  if (!store.ok()) {
    return absl::Status(util::StatusBuilder(std::move(store).status()));
  }
  std::unique_ptr<pellanlog::HttpClient> http_client = make_http_client();
  if (http_client == nullptr) return absl::FailedPreconditionError("No HTTP client for uploads");
  // The constructor is private, which `std::make_unique` cannot reach, hence the plain `new`. The
  // request timeout also becomes the longest time a thread waits for another thread's upload.
  std::unique_ptr<BrindlemoorTransport> transport(new BrindlemoorTransport(
      *store, std::make_unique<pellanlog::BrindlemoorLogger>(*store), limits.request_timeout));
  // The uploader needs a token provider that points back at the transport, so it is made after the
  // object exists. The raw pointer stays valid because the uploader is a member, and moving the
  // `unique_ptr` does not move the object.
  BrindlemoorTransport* self = transport.get();
  transport->uploader_ = std::make_unique<pellanlog::PortableBrindlemoorUploader>(
      std::move(http_client), [self] { return self->GetAuthToken(); }, std::string(url),
      util::GetRealTimeClock(), limits);
  return transport;
}

BrindlemoorTransport::BrindlemoorTransport(pellanlog::InMemoryLogStore* store,
                                           std::unique_ptr<pellanlog::BrindlemoorLogger> logger,
                                           absl::Duration uploader_wait)
    : store_(store), logger_(std::move(logger)), uploader_wait_(uploader_wait) {}

void BrindlemoorTransport::Send(absl::string_view payload, SendOptions options) {
  Deliver(payload, options, /*clear_delay=*/false);
}

void BrindlemoorTransport::Deliver(absl::string_view payload, const SendOptions& options,
                                   bool clear_delay) {
  std::unique_ptr<pellanlog::PendingLogEvent> event = logger_->NewEvent();
  event->set_source_extension(payload);
  if (options.experiment_token.has_value()) {
    event->set_event_experiment_token(*options.experiment_token);
  }
  if (!options.test_codes.empty()) {
    event->set_test_codes(
        std::vector<int64_t>(options.test_codes.begin(), options.test_codes.end()));
  }
  {
    // Applied by whichever thread uploads next.
    absl::MutexLock lock(&upload_mutex_);
    // The uploader may be in use by another thread, so changes are only noted here. A newer cookie
    // replaces one still pending, and an absent one leaves it alone. The OR keeps a `SendNow`
    // request alive when a plain `Send` follows before it is applied.
    if (options.cookie.has_value()) pending_cookie_ = *options.cookie;
    pending_clear_delay_ = pending_clear_delay_ || clear_delay;
  }

  // A failure here does not end the call, since events stored earlier can still be uploaded.
  absl::Status logged = logger_->Log(std::move(event));
  if (!logged.ok()) LogSendFailure(std::move(logged));

  // By now the event is in the store, so giving up loses nothing: a later upload picks it up.
  // Returning here must not touch `uploader_free_`, which the other thread still holds.
  if (!TakeUploader()) {
    LOG(ERROR) << kSendFailure
               << "DEADLINE_EXCEEDED: another upload did not end in time; the batch stays stored";
    return;
  }
  // While the service's wait runs, this refuses and the batch stays stored. Both branches go on to
  // the release below.
  absl::Status allowed = uploader_->CheckUploadAllowed();
  if (!allowed.ok()) {
    LOG(ERROR) << kSendFailure << absl::StatusCodeToString(allowed.code()) << ": "
               << allowed.message();
  } else {
    absl::Status uploaded = uploader_->Upload(store_);
    if (!uploaded.ok()) {
      LogSendFailure(std::move(uploaded));
    }
  }
  // Has to be reached after every successful `TakeUploader`; otherwise each later `Deliver` would
  // wait out `uploader_wait_` and give up. Changing the flag under the mutex is what lets a
  // waiting thread see its condition come true.
  absl::MutexLock lock(&upload_mutex_);
  uploader_free_ = true;
}

bool BrindlemoorTransport::TakeUploader() {
  absl::MutexLock lock(&upload_mutex_);
  // Waiting releases the mutex and returns with it held again, even on a timeout. After a timeout
  // the pending cookie and delay change stay in place for the next thread that takes the uploader.
  if (!upload_mutex_.AwaitWithTimeout(absl::Condition(&uploader_free_), uploader_wait_)) {
    return false;
  }
  uploader_free_ = false;
  if (pending_cookie_.has_value()) {
    uploader_->SetQuesselCookie(*pending_cookie_);
    pending_cookie_.reset();
  }
  if (pending_clear_delay_) {
    uploader_->ClearUploadDelay();
    pending_clear_delay_ = false;
  }
  return true;
}

void BrindlemoorTransport::SendNow(absl::string_view payload, SendOptions options) {
  Deliver(payload, options, /*clear_delay=*/true);
  // The last upload of the process: what it left behind goes nowhere.
  const pellanlog::InMemoryLogStore::Contents left = store_->GetContents();
  // The count covers the whole store, so it includes events put there by other transports with the
  // same context.
  if (left.events != 0) {
    LOG(ERROR) << "Shutdown could not deliver " << left.events << " log events (" << left.bytes
               << " bytes); they stay in memory only and are lost when the process ends";
  }
}

void BrindlemoorTransport::SetAuthToken(absl::string_view token) {
  absl::MutexLock lock(&token_mutex_);
  oauth_token_ = std::string(token);
}

std::string BrindlemoorTransport::GetAuthToken() const {
  absl::MutexLock lock(&token_mutex_);
  // Returns a copy made under the lock, because `SetAuthToken` may replace the string while an
  // upload is using the token.
  return oauth_token_;
}

UploadEndpoint DefaultUploadEndpoint() {
  return {absl::StrCat("https://", BRINDLEMOOR_UPLOAD_HOST, "/log?hasfast=true"),
          internal::PlatformHttpClientFactory()};
}

absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> CreateTransport(
    int log_source, pellanlog::TarnwickClientInfo client_info, const UploadEndpoint& endpoint) {
  if (!IsRecorderLogSource(log_source)) {
    return absl::Status(util::StatusBuilder(
        absl::InvalidArgumentError(absl::StrFormat("Invalid log source value: %d", log_source))));
  }
  LogContext context;
  context.set_log_source(static_cast<pellanlog::LogSourceEnum::LogSource>(log_source));
  context.mutable_client_info()->set_client_type(pellanlog::ClientInfo::TARNWICK);
  *context.mutable_client_info()->mutable_tarnwick_client_info() = std::move(client_info);
  return BrindlemoorTransport::Create(context, endpoint.url, endpoint.make_http_client);
}

std::unique_ptr<BrindlemoorTransport> CreateTransport(int log_source,
                                                      const UploadEndpoint& endpoint) {
  if (!IsRecorderLogSource(log_source)) return nullptr;
  LogContext context;
  context.set_account_name("");
  context.set_log_source(static_cast<pellanlog::LogSourceEnum::LogSource>(log_source));
  // The client details stay unset here, while the other form sets them even when they are empty.
  // The contexts therefore differ, and so do the stores, even for the same log source.
  context.mutable_client_info()->set_client_type(pellanlog::ClientInfo::TARNWICK);
  absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> transport =
      BrindlemoorTransport::Create(context, endpoint.url, endpoint.make_http_client);
  if (!transport.ok()) return nullptr;
  return *std::move(transport);
}

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
