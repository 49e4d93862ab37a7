// wininet_http_request.h: one request as the WinINet worker threads run it.
//
// `Run` performs the blocking WinINet sequence (connection, open, headers,
// send, status, body, raw header lines) on the calling thread and delivers
// the outcome through the request's `ActiveRequest`. `Cancel` may be called
// from any thread: the running thread notices it between WinINet calls.
// The done semaphore is posted once when `Run` has finished.

#ifndef FERRUN_NET_WINDOWS_WININET_HTTP_REQUEST_H_
#define FERRUN_NET_WINDOWS_WININET_HTTP_REQUEST_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ferrun/base/referent.h"
#include "ferrun/base/referent_ptr.h"
#include "ferrun/net/active_request.h"
#include "ferrun/net/http_request.h"
#include "ferrun/net/response_info.h"
#include "ferrun/net/windows/wininet_connection.h"
#include "ferrun/port/semaphore.h"

namespace ferrun {
namespace net {

class WininetHttpRequest : public base::Referent {
 public:
  // Time-outs of one blocking call: connecting, and each send or receive.
  // A request's deadline shortens them to the time it has left.
  static constexpr uint32_t kConnectTimeoutMs = 30000;
  static constexpr uint32_t kTransferTimeoutMs = 300000;

  WininetHttpRequest(base::ReferentPtr<ActiveRequest> active_request,
                     const HttpRequest& http_request);
  WininetHttpRequest(const WininetHttpRequest&) = delete;
  WininetHttpRequest& operator=(const WininetHttpRequest&) = delete;
  ~WininetHttpRequest() override;

  // Runs the request with a connection from `cache`, sending `headers`.
  void Run(WininetConnectionCache* cache, const HeaderMap& headers);

  // Asks the running (or future) Run to stop at its next check.
  void Cancel() { cancelled_.exchange(1); }

  // Whether Run has finished; true at most once per finished run.
  bool TryTakeDone() { return done_.TryWait(); }
  // Blocks until Run has finished.
  void WaitDone() { done_.Wait(); }

  int32_t id() const { return active_request_->id(); }
  const HeaderMap& headers() const { return headers_; }

 private:
  bool IsCancelled() const { return cancelled_.load() != 0; }
  RequestStatus Execute(const WininetConnection& connection, const HeaderMap& headers,
                        std::vector<std::string>* lines);
  RequestStatus Open(const WininetConnection& connection);
  RequestStatus SendRequest(const HeaderMap& headers);
  RequestStatus ReadResponse(std::vector<std::string>* lines);

  base::ReferentPtr<ActiveRequest> active_request_;
  const HttpRequest::Method method_;
  const HeaderMap headers_;
  const std::string body_;
  void* request_handle_ = nullptr;
  std::atomic<uint8_t> cancelled_{0};
  port::Semaphore done_;
};

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_WINDOWS_WININET_HTTP_REQUEST_H_
