/*
 * Carries one HTTP request through blocking WinINet calls on a worker thread. Run takes a
 * connection from the cache, then Execute goes through Open, SendRequest and ReadResponse, which
 * share request_handle_ and stop at the first status that is not a success. Body bytes go straight
 * into the ActiveRequest, while header lines and the final status are handed over by
 * DeliverResponse. Cancellation is only a flag tested between calls, so a blocked call has to
 * return before it is noticed.
 */
#include "ferrun/net/windows/wininet_http_request.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "ferrun/net/header_block.h"
#include "ferrun/net/windows/wininet_status.h"

namespace ferrun {
namespace net {
namespace {

// Redirects are never followed: a 3xx reply is delivered as it is, so no
// request (and none of its headers) goes to an address the caller did not
// give.
constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                             INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI |
                             INTERNET_FLAG_NO_AUTO_REDIRECT;
// Bounds of the read buffer in ReadResponse, which is sized from Content-Length when the server
// sends one.
constexpr DWORD kMaxChunk = 1048576;
constexpr DWORD kMinChunk = 2048;
constexpr DWORD kMinHeaderBuffer = 2048;

// Sets the connect, send and receive time-outs of `handle` to those of the
// session, or to the time left before `deadline` when that is shorter, so no
// single blocking call outlasts the deadline by much. Wine applies the
// time-outs of request handles only.
void SetCallTimeouts(HINTERNET handle,
                     const std::optional<ActiveRequest::Clock::time_point>& deadline) {
  const DWORD defaults[][2] = {
      {INTERNET_OPTION_CONNECT_TIMEOUT, WininetHttpRequest::kConnectTimeoutMs},
      {INTERNET_OPTION_SEND_TIMEOUT, WininetHttpRequest::kTransferTimeoutMs},
      {INTERNET_OPTION_RECEIVE_TIMEOUT, WininetHttpRequest::kTransferTimeoutMs}};
  // Without a deadline this maximum stays, so the defaults win the std::min below.
  DWORD left_ms = std::numeric_limits<DWORD>::max();
  if (deadline.has_value()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *deadline - ActiveRequest::Clock::now());
    // The lower bound of 1 keeps a passed deadline from turning into a huge unsigned value: -250
    // ms becomes 1. With 12000 ms left, both the 30000 and the 300000 default shrink to 12000.
    left_ms = static_cast<DWORD>(std::clamp<int64_t>(left.count(), 1, left_ms));
  }
  for (const auto& [option, default_ms] : defaults) {
    DWORD value = std::min(default_ms, left_ms);
    InternetSetOptionA(handle, option, &value, sizeof(value));
  }
}

// Methods other than POST, PUT and DELETE are sent as GET.
const char* VerbOf(HttpRequest::Method method) {
  switch (method) {
    case HttpRequest::kPost:
      return "POST";
    case HttpRequest::kPut:
      return "PUT";
    case HttpRequest::kDelete:
      return "DELETE";
    default:
      return "GET";
  }
}

// The system error is 0 because no WinINet call failed; the description carries the limit, as in
// "Status_ResponseTooLarge: 1024".
RequestStatus TooLarge(uint64_t limit) {
  return RequestStatus::Failed("Status_ResponseTooLarge: " + std::to_string(limit), 0);
}

}  // namespace

// Method, headers and body are kept as members, so the worker thread does not read `http_request`
// later.
WininetHttpRequest::WininetHttpRequest(base::ReferentPtr<ActiveRequest> active_request,
                                       const HttpRequest& http_request)
    : active_request_(std::move(active_request)),
      method_(http_request.method),
      headers_(http_request.headers),
      body_(http_request.body) {}

// Run leaves the handle null when it returns, so this closes one only if Run was left before its
// own close.
WininetHttpRequest::~WininetHttpRequest() {
  if (request_handle_ != nullptr) InternetCloseHandle(request_handle_);
}

// Delivers exactly one response on either return path and posts done_ after it, so a thread that
// returns from WaitDone knows the delivery has been made. The headers sent are those of the
// parameter, not headers_.
void WininetHttpRequest::Run(WininetConnectionCache* cache, const HeaderMap& headers) {
  if (IsCancelled()) {
    active_request_->DeliverResponse(RequestStatus::Cancelled());
    done_.Post();
    return;
  }
  base::ReferentPtr<WininetConnection> connection;
  RequestStatus status = cache->GetConnection(active_request_->url(), &connection);
  if (status.IsHttpSuccess() && !connection) {
    // InternetConnectA failed without an error code.
    status = StatusFromWininetError(ERROR_INVALID_HANDLE);
  }
  std::vector<std::string> lines;
  if (status.IsHttpSuccess()) status = Execute(*connection, headers, &lines);
  // The request handle was opened under the connection's handle, so it is closed while
  // `connection` still holds its reference.
  if (request_handle_ != nullptr) {
    InternetCloseHandle(request_handle_);
    request_handle_ = nullptr;
  }
  active_request_->DeliverResponse(std::move(status), std::move(lines));
  done_.Post();
  // Only this local is touched once done_ is posted. A waiter may therefore wake before the
  // connection reference is dropped.
  connection.reset();
}

// A success from Open or SendRequest is a placeholder 200 meaning "go on"; the server's own code
// comes from ReadResponse alone. The flag is tested before each step because each may block or
// start network traffic.
RequestStatus WininetHttpRequest::Execute(const WininetConnection& connection,
                                          const HeaderMap& headers,
                                          std::vector<std::string>* lines) {
  if (IsCancelled()) return RequestStatus::Cancelled();
  RequestStatus status = Open(connection);
  if (!status.IsHttpSuccess()) return status;
  if (IsCancelled()) return RequestStatus::Cancelled();
  status = SendRequest(headers);
  if (!status.IsHttpSuccess()) return status;
  if (IsCancelled()) return RequestStatus::Cancelled();
  return ReadResponse(lines);
}

// Leaves the new handle in request_handle_, which Run closes whatever the later steps return.
RequestStatus WininetHttpRequest::Open(const WininetConnection& connection) {
  const Url& url = active_request_->url();
  std::string object_name = url.GetPath();
  const std::string query = url.GetQuery();
  // Path "/v1/items" with query "page=2" gives "/v1/items?page=2"; an empty query adds no "?".
  if (!query.empty()) object_name += "?" + query;
  const std::string fragment = url.GetFragment();
  if (!fragment.empty()) object_name += "#" + fragment;

  DWORD flags = kOpenFlags;
  // TLS follows the connection, not a second look at the URL's scheme.
  if (connection.secure()) flags |= INTERNET_FLAG_SECURE;
  request_handle_ = HttpOpenRequestA(connection.handle(), VerbOf(method_), object_name.c_str(),
                                     nullptr, nullptr, nullptr, flags, 0);
  if (request_handle_ == nullptr) return StatusFromWininetError(GetLastError());
  SetCallTimeouts(request_handle_, active_request_->deadline());
  return RequestStatus::Http(200);
}

RequestStatus WininetHttpRequest::SendRequest(const HeaderMap& headers) {
  const bool with_body = MethodSendsBody(method_) && !body_.empty();
  // HttpSendRequestA takes a non-const pointer, hence the cast. body_ is a member, so the bytes
  // outlive the blocking call.
  void* optional = with_body ? const_cast<char*>(body_.data()) : nullptr;
  const DWORD optional_length = with_body ? static_cast<DWORD>(body_.size()) : 0;

  const std::string block = BuildHeaderBlock(headers);
  if (!block.empty()) {
    HttpAddRequestHeadersA(request_handle_, block.data(), static_cast<DWORD>(block.size()),
                           HTTP_ADDREQ_FLAG_ADD);
  }
  // Has WinINet decode compressed replies while they are read. It must be set before sending, and
  // it means the bytes read can outnumber Content-Length.
  DWORD decoding = 1;
  if (!InternetSetOptionA(request_handle_, INTERNET_OPTION_HTTP_DECODING, &decoding,
                          sizeof(decoding))) {
    return StatusFromWininetError(GetLastError());
  }
  if (!HttpSendRequestA(request_handle_, nullptr, 0, optional, optional_length)) {
    return StatusFromWininetError(GetLastError());
  }
  return RequestStatus::Http(200);
}

// Collects status, body and header lines in that order. A code outside 200 to 206 returns at once
// with neither body nor lines, so a 404 delivers only its status.
RequestStatus WininetHttpRequest::ReadResponse(std::vector<std::string>* lines) {
  DWORD http_status = 0;
  DWORD size = sizeof(http_status);
  if (!HttpQueryInfoA(request_handle_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                      &http_status, &size, nullptr)) {
    return RequestStatus::Failed("Status_DownloadFailed", static_cast<int32_t>(GetLastError()));
  }
  const int32_t code = static_cast<int32_t>(http_status);
  if (code < 200 || code > 206) return RequestStatus::Http(code);

  const uint64_t limit = active_request_->max_response_body();
  DWORD content_length = 0xFFFFFFFF;
  size = sizeof(content_length);
  DWORD chunk = kMaxChunk;
  if (HttpQueryInfoA(request_handle_, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                     &content_length, &size, nullptr)) {
    // Refuses an oversized reply before reading any of it; a limit of 0 means no limit.
    if (limit != 0 && content_length > limit) return TooLarge(limit);
    // A length of 500 gives a 2048-byte buffer, 5000 gives 5000, and 5000000 gives 1048576. With
    // no length the full megabyte is used.
    chunk = std::max(kMinChunk, std::min(kMaxChunk, content_length));
  }

  // Each read takes only what has arrived, so a reply that trickles in
  // cannot hold one call for long; the cancel test between calls ends the
  // loop once the deadline has passed.
  std::string buffer(chunk, '\0');
  std::string& body = active_request_->body();
  for (;;) {
    if (IsCancelled()) return RequestStatus::Cancelled();
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request_handle_, &available, 0, 0) || available == 0) break;
    if (IsCancelled()) return RequestStatus::Cancelled();
    DWORD read = 0;
    if (!InternetReadFile(request_handle_, buffer.data(), std::min(available, chunk), &read) ||
        read == 0) {
      break;
    }
    // Checked again on the bytes really read, since Content-Length may be absent or count
    // compressed bytes. With a limit of 1000, 900 bytes held and 200 read, the body is emptied so
    // no partial reply stays behind.
    if (limit != 0 && body.size() + read > limit) {
      body.clear();
      return TooLarge(limit);
    }
    body.append(buffer.data(), read);
  }

  // The first query passes no buffer, so it is expected to fail with ERROR_INSUFFICIENT_BUFFER and
  // leave the needed size in `length`.
  DWORD length = 0;
  if (!HttpQueryInfoA(request_handle_, HTTP_QUERY_RAW_HEADERS, nullptr, &length, nullptr)) {
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) {
      return RequestStatus::Failed("Status_IoFailed_1", static_cast<int32_t>(error));
    }
  }
  if (length != 0) {
    length = std::max(length, kMinHeaderBuffer);
    std::string raw(length, '\0');
    if (!HttpQueryInfoA(request_handle_, HTTP_QUERY_RAW_HEADERS, raw.data(), &length, nullptr)) {
      return RequestStatus::Failed("Status_IoFailed_2", static_cast<int32_t>(GetLastError()));
    }
    // NUL-terminated lines up to an empty one, never past the filled bytes.
    const size_t filled = std::min<size_t>(length, raw.size());
    size_t start = 0;
    // "HTTP/1.1 200 OK\0A: b\0\0" yields two lines, the status line first; the empty string after
    // them ends the loop.
    while (start < filled && raw[start] != '\0') {
      size_t end = raw.find('\0', start);
      if (end == std::string::npos || end > filled) end = filled;
      lines->push_back(raw.substr(start, end - start));
      start = end + 1;
    }
  }
  return RequestStatus::Http(code);
}

}  // namespace net
}  // namespace ferrun
