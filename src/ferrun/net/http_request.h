// http_request.h: a request as the caller of a network manager builds it.

#ifndef FERRUN_NET_HTTP_REQUEST_H_
#define FERRUN_NET_HTTP_REQUEST_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace ferrun {
namespace net {

// Header fields, name to value, in byte-wise name order.
using HeaderMap = std::map<std::string, std::string>;

struct HttpRequest {
  // Methods, by their numbers on the wire of the interface; a value other
  // than POST, PUT and DELETE is sent as GET.
  enum Method : int32_t { kGet = 0, kPost = 3, kPut = 4, kDelete = 5 };

  Method method = kGet;
  // Request header fields. Names and values must not contain CR, LF or NUL.
  HeaderMap headers;
  // Request body; sent only for POST, PUT and DELETE.
  std::string body;
  // Overall time limit of the exchange, from `Send` to the delivery; zero or
  // less: none. When it passes, the request is delivered as failed and
  // cancelled, whether or not the platform's blocking call has returned.
  std::chrono::milliseconds timeout{0};
  // Largest response body accepted, in bytes; 0: no limit. A response that
  // announces or sends more is delivered as failed, its body dropped.
  uint64_t max_response_body = 0;
};

// Whether `method` sends its body.
inline bool MethodSendsBody(HttpRequest::Method method) {
  return method == HttpRequest::kPost || method == HttpRequest::kPut ||
         method == HttpRequest::kDelete;
}

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_HTTP_REQUEST_H_
