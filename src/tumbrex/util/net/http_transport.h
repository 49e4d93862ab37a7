// tumbrex/util/net/http_transport.h
//
// `tumbrex::HTTPTransport` is one synchronous HTTP request with a streamed
// body: the caller sets the URL, method, headers, body source and time-out,
// then executes it once on its own thread. `Create` gives the platform's
// implementation (WinHTTP on Windows).
//
//   std::unique_ptr<tumbrex::HTTPTransport> transport = tumbrex::HTTPTransport::Create();
//   transport->SetURL("https://collector.example/cr/report");
//   transport->SetMethod("POST");
//   transport->SetHeader("Content-Type", "application/octet-stream");
//   transport->SetBodyStream(std::move(body));
//   std::string response;
//   if (transport->ExecuteSynchronously(&response)) ...
//
// A header named exactly "Content-Length" is not sent as a header: a decimal
// value makes the body fixed-length, any other value leaves it chunked, as
// is every body without that header. Only HTTPS URLs are requested unless
// plain HTTP was allowed for a test.

#ifndef TUMBREX_UTIL_NET_HTTP_TRANSPORT_H_
#define TUMBREX_UTIL_NET_HTTP_TRANSPORT_H_

#include <map>
#include <memory>
#include <string>

#include "mini_sorrelite/base/file_path.h"
#include "tumbrex/util/net/http_body.h"

namespace tumbrex {

class HTTPTransport {
 public:
  // Seconds used for every time-out (resolve, connect, send, receive) when
  // none is set.
  static constexpr double kDefaultTimeout = 15.0;

  // The WinHTTP transport.
  static std::unique_ptr<HTTPTransport> Create();

  HTTPTransport(const HTTPTransport&) = delete;
  HTTPTransport& operator=(const HTTPTransport&) = delete;
  virtual ~HTTPTransport();

  // The full URL, UTF-8.
  void SetURL(const std::string& url) { url_ = url; }
  // The HTTP verb, such as "POST".
  void SetMethod(const std::string& method) { method_ = method; }
  // Sets or replaces the header `name`. Headers go out ordered by name.
  void SetHeader(const std::string& name, const std::string& value) { headers_[name] = value; }
  // The body; null sends an empty one.
  void SetBodyStream(std::unique_ptr<HttpBodySource> body) { body_ = std::move(body); }
  // Seconds, for each of the four time-outs. Values are clamped to what the
  // system accepts: 0 or less, or NaN, means no time-out; more than about
  // 24 days means about 24 days.
  void SetTimeout(double timeout) { timeout_ = timeout; }
  // Kept with the request; the WinHTTP transport does not use it.
  void SetRootCACertificatePath(const base::FilePath& path) { certificate_path_ = path; }
  // Lets the request go to an "http" URL. For tests against local servers.
  void AllowPlainHttpForTesting() { plain_http_allowed_ = true; }

  // Sends the request and waits for the answer. True when the request was
  // sent, the status was 200 to 203 and, with a non-null `response_body`,
  // the whole response body was read into it. A URL that is not HTTPS (or
  // HTTP where allowed), or a header name or value holding CR, LF or NUL,
  // fails before anything is sent. Every failure logs one ERROR line, except
  // a body source error.
  virtual bool ExecuteSynchronously(std::string* response_body) = 0;

 protected:
  HTTPTransport();

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  const std::map<std::string, std::string>& headers() const { return headers_; }
  HttpBodySource* body_stream() const { return body_.get(); }
  double timeout() const { return timeout_; }
  bool plain_http_allowed() const { return plain_http_allowed_; }

 private:
  std::string url_;
  std::string method_;
  base::FilePath certificate_path_;
  std::map<std::string, std::string> headers_;
  std::unique_ptr<HttpBodySource> body_;
  double timeout_ = kDefaultTimeout;
  bool plain_http_allowed_ = false;
};

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_NET_HTTP_TRANSPORT_H_
