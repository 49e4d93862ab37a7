/*
 * Moves log events from a store to the collection service, one bounded request per Upload. Upload
 * reads a batch that fits, sends it and blocks on a future that the HTTP callback completes, then
 * deletes the batch or leaves it for a later call. The reply handler also sets the time before
 * which further sends are refused, and the send step checks that time before it builds anything.
 * The size budget is worked out before reading, so the header measured for it must match the
 * header sent later.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/portable_brindlemoor_uploader.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "tlog/log.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace {

using ::wireless_kestrine_pellan_pellanlog::cplusplus::proto::LogContext;

// Wait applied after a reply whose body is empty or does not parse as a LogResponse.
constexpr absl::Duration kDefaultWait = absl::Seconds(60);
// Room for what a request header may grow by between measuring and sending
// (the request time's varint).
constexpr uint64_t kHeaderSlack = 64;

// The bytes `batch` takes in a request, as a store's byte-limited read
// counts them.
uint64_t FramedSize(const LogEventSet& batch) {
  // Both event lists count, each event with its framing: events of 10 and 20 bytes give 30 plus
  // twice kFramingBytes. This must agree with the store's own count, or ReadSendable would take a
  // batch that fits for an oversized event and delete it.
  uint64_t bytes = 0;
  for (const LogEvent& event : batch.log_events()) {
    bytes += event.ByteSizeLong() + LogStore::kFramingBytes;
  }
  for (const std::string& event : batch.serialized_log_events()) {
    bytes += event.size() + LogStore::kFramingBytes;
  }
  return bytes;
}

// Builds the log text for a failed reply from its status and headers, leaving out the body. Values
// are untrimmed, so "A: 1" is printed with two spaces after the colon.
std::string DescribeHttpResponse(const HttpClient::HttpResponse& response) {
  std::string text = absl::StrFormat("HttpResponse[%d]", response.status_code);
  if (!response.headers.empty()) {
    absl::StrAppend(&text, "\n\tHeaders:");
    for (const auto& [name, value] : response.headers) {
      absl::StrAppendFormat(&text, "\n\t\t%s: %s", name, value);
    }
  }
  if (!response.unparsed_headers.empty()) {
    absl::StrAppend(&text, "\n\tUnparsed headers:");
    for (const std::string& line : response.unparsed_headers) {
      absl::StrAppendFormat(&text, "\n\t\t%s", line);
    }
  }
  return text;
}

}  // namespace

// The other constructors end up here. The URL is copied, so the caller's text need not outlive the
// call.
PortableBrindlemoorUploader::PortableBrindlemoorUploader(
    std::unique_ptr<HttpClient> http_client, TokenProvider token_provider,
    absl::string_view server_url, util::Clock* clock, const Limits& limits)
    : token_provider_(std::move(token_provider)),
      server_url_(server_url),
      http_client_(std::move(http_client)),
      clock_(clock),
      limits_(limits) {}

PortableBrindlemoorUploader::PortableBrindlemoorUploader(
    std::unique_ptr<HttpClient> http_client, TokenProvider token_provider,
    absl::string_view server_url, util::Clock* clock)
    : PortableBrindlemoorUploader(std::move(http_client), std::move(token_provider),
                                  server_url, clock, Limits()) {}

PortableBrindlemoorUploader::PortableBrindlemoorUploader(
    std::unique_ptr<HttpClient> http_client, TokenProvider token_provider,
    absl::string_view server_url)
    : PortableBrindlemoorUploader(std::move(http_client), std::move(token_provider),
                                  server_url, util::GetRealTimeClock()) {}

// The store is read before the wait is checked. An empty store therefore returns OK even during a
// wait, and oversized events can be dropped then too, while a sendable batch stays in the store.
absl::Status PortableBrindlemoorUploader::Upload(LogStore* store) {
  const LogContext context = store->GetLogContext();
  absl::StatusOr<std::unique_ptr<LogEventSet>> batch = ReadSendable(store, context);
  if (!batch.ok()) return batch.status();
  if (*batch == nullptr) return absl::OkStatus();

  // Blocks until the callback has run. The callback uses this object and its promise, so the
  // uploader must stay alive until then.
  const absl::Status status = SendToBrindlemoorAsync(context, **batch).get();
  if (!status.ok()) LOG(ERROR) << "Failed to send to brindlemoor: " << status;
  // A malformed request would be refused again: drop it as if delivered.
  if (status.ok() || absl::IsInvalidArgument(status)) store->Delete(*std::move(batch));
  return status;
}

absl::StatusOr<std::unique_ptr<LogEventSet>> PortableBrindlemoorUploader::ReadSendable(
    LogStore* store, const LogContext& context) {
  // Measures a header without events, built from the same context as the real one. The request
  // time is set again when sending, which is what the slack allows for.
  LogRequest header;
  BuildRequestHeader(context, &header);
  const uint64_t overhead = header.ByteSizeLong() + kHeaderSlack;
  // With a 100-byte header the overhead is 164, so a limit of 1000 leaves 836 bytes for events.
  // The comparison avoids an unsigned subtraction that would wrap to a huge budget.
  const uint64_t budget =
      limits_.max_request_body > overhead ? limits_.max_request_body - overhead : 0;
  // Each pass either returns or deletes one oversized event, so the next read starts at the event
  // behind it.
  for (;;) {
    absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store->Read(budget);
    if (!batch.ok() || *batch == nullptr) return batch;
    const uint64_t size = FramedSize(**batch);
    // Over the budget, the batch is the oldest event alone: no request can
    // carry it, and it must not hold back the events behind it.
    if (size <= budget) return batch;
    ++oversized_events_dropped_;
    // Taking off one framing share gives the event's own size, because the batch holds a single
    // event here.
    LOG(ERROR) << "Dropping a log event of " << size - LogStore::kFramingBytes
               << " bytes: no upload of at most " << limits_.max_request_body
               << " bytes can carry it (" << oversized_events_dropped_
               << " events dropped for their size)";
    store->Delete(*std::move(batch));
  }
}

void PortableBrindlemoorUploader::SetQuesselCookie(absl::string_view cookie) {
  cookie_override_ = std::string(cookie);
}

absl::Status PortableBrindlemoorUploader::CheckUploadAllowed() const {
  // The end instant itself is allowed. The initial value is the Unix epoch, so a clock at the
  // present time passes before any reply has arrived.
  if (clock_->TimeNow() >= not_valid_until_) return absl::OkStatus();
  return absl::FailedPreconditionError(absl::StrCat(
      "Not valid for uploading until: ",
      absl::FormatTime("%Y-%m-%d%ET%H:%M:%E*S%Ez", not_valid_until_, absl::LocalTimeZone())));
}

void PortableBrindlemoorUploader::ClearUploadDelay() { not_valid_until_ = absl::InfinitePast(); }

std::future<absl::Status> PortableBrindlemoorUploader::SendToBrindlemoorAsync(
    const LogContext& context, const LogEventSet& batch) {
  // Shared so that the copyable std::function callback can hold it. The early exits below fill it
  // themselves, which makes the returned future ready at once.
  auto promise = std::make_shared<std::promise<absl::Status>>();
  std::future<absl::Status> future = promise->get_future();
  if (absl::Status allowed = CheckUploadAllowed(); !allowed.ok()) {
    promise->set_value(std::move(allowed));
    return future;
  }

  LogRequest request;
  BuildLogRequest(context, batch, &request);
  std::map<std::string, std::string> headers;
  // Without a token the request still goes out, just with no Authorization header. The provider is
  // asked again for each request that passes the wait check.
  if (const std::string token = token_provider_(); !token.empty()) {
    headers["Authorization"] = absl::StrCat("Bearer ", token);
  }
  std::string body;
  if (!request.SerializeToString(&body)) {
    promise->set_value(absl::InternalError("Failed to serialize the LogRequest"));
    return future;
  }

  // The canceller is dropped: a request in flight is never cancelled here;
  // the client ends it when its time is up.
  HttpClient::RequestLimits request_limits;
  request_limits.timeout = limits_.request_timeout;
  request_limits.max_response_body = limits_.max_response_body;
  // The callback may run on a network thread or before this call returns; the future works for
  // both.
  http_client_->SendPostHttpRequestAsync(
      server_url_, std::move(body), std::move(headers), request_limits,
      [this, promise](absl::StatusOr<HttpClient::HttpResponse> response) {
        // No reply arrived, so the wait is left as it was and the next Upload is not held back by
        // this failure.
        if (!response.ok()) {
          promise->set_value(response.status());
          return;
        }
        // HandleResponse updates the wait before the promise is set, so the thread blocked in
        // Upload sees the new value once get() returns.
        promise->set_value(HandleResponse(*std::move(response)));
      });
  return future;
}

// Used both to measure the overhead and to build the real request. A field added here is counted
// in the budget automatically; one added only in BuildLogRequest would not be.
void PortableBrindlemoorUploader::BuildRequestHeader(const LogContext& context,
                                                     LogRequest* request) {
  request->set_request_time_ms(absl::ToUnixMillis(clock_->TimeNow()));
  request->set_log_source(context.log_source());
  request->set_quessel_cookie(cookie_override_.empty() ? context.quessel_cookie()
                                                       : cookie_override_);
  *request->mutable_client_info() = context.client_info();
}

void PortableBrindlemoorUploader::BuildLogRequest(const LogContext& context,
                                                  const LogEventSet& batch,
                                                  LogRequest* request) {
  BuildRequestHeader(context, request);
  // Parsed events are copied and serialized ones are appended as they are. The batch is left
  // intact because Upload still needs it for the deletion.
  for (const LogEvent& event : batch.log_events()) *request->add_log_event() = event;
  for (const std::string& event : batch.serialized_log_events()) {
    request->add_serialized_log_events(event);
  }
}

// Sets the wait first, whatever the status code, then maps the code to a status. A 503 with an
// empty body at 12:00:00 blocks sending until 12:01:00; a body asking for 5000 ms would make that
// 12:00:05.
absl::Status PortableBrindlemoorUploader::HandleResponse(HttpClient::HttpResponse response) {
  absl::Duration wait = kDefaultWait;
  if (!response.body.empty()) {
    LogResponse log_response;
    if (log_response.ParseFromString(response.body)) {
      wait = absl::Milliseconds(log_response.next_request_wait_millis());
    }
  }
  // Counted from the moment the reply is handled, and it replaces any earlier wait instead of
  // adding to it.
  not_valid_until_ = clock_->TimeNow() + wait;

  if (response.status_code != 200) {
    LOG(ERROR) << "Failed sending LogRequest to brindlemoor backend: "
               << DescribeHttpResponse(response);
  }
  switch (response.status_code) {
    case 200:
      return absl::OkStatus();
    // Upload treats this status as final and deletes the batch, so mapping another code to it
    // would discard those events as well.
    case 400:
      return absl::InvalidArgumentError("Request was malformed");
    case 401:
      return absl::UnauthenticatedError("Oauth token is invalid");
    case 403:
      return absl::PermissionDeniedError(
          "Error sending LogRequest to brindlemoor backend: Forbidden");
    default:
      return absl::UnknownError(
          absl::StrCat("Error sending LogRequest to brindlemoor backend, error code: ",
                       response.status_code));
  }
}

}  // namespace wireless_kestrine_pellan_pellanlog
