// tumbrex/util/net/testing/scripted_http_peer.h
//
// A plain-HTTP peer on 127.0.0.1 for transport tests. It serves one
// connection at a time, records each request exactly as the bytes arrived
// (a chunked body with its framing), and answers with the raw bytes its
// script gives: a well-formed reply, a broken one, or none at all.
//
//   ScriptedHttpPeer peer([](const RawHttpRequest&) {
//     return PeerReply{"HTTP/1.1 204 No Content\r\n\r\n"};
//   });
//   transport->SetURL(peer.Url("/upload"));

#ifndef TUMBREX_UTIL_NET_TESTING_SCRIPTED_HTTP_PEER_H_
#define TUMBREX_UTIL_NET_TESTING_SCRIPTED_HTTP_PEER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tumbrex {
namespace testing {

struct RawHttpRequest {
  // The request line and header lines, without the blank line after them.
  std::string head;
  // The body bytes as sent: Content-Length bytes, or every chunk with its
  // framing up to and including the final "0\r\n\r\n".
  std::string body;

  // The request line.
  std::string RequestLine() const;
  // The value of the first header `name` (ASCII case-insensitive); "" when
  // absent.
  std::string Header(const std::string& name) const;
  // How many header lines are named `name` (ASCII case-insensitive).
  int HeaderCount(const std::string& name) const;
};

struct PeerReply {
  // Sent as they are; then the connection closes.
  std::string bytes;
  // Sends nothing and holds the connection open until the client gives up
  // or the peer is destroyed.
  bool stall = false;
};

class ScriptedHttpPeer {
 public:
  using Script = std::function<PeerReply(const RawHttpRequest&)>;

  // With `head_only`, the script answers as soon as a request's head has
  // arrived, and the body is not read.
  explicit ScriptedHttpPeer(Script script, bool head_only = false);
  ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
  ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;
  ~ScriptedHttpPeer();

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;
  // The requests received so far.
  std::vector<RawHttpRequest> requests();

  // "HTTP/1.1 <status> <reason>" with a Content-Length header and `body`.
  static std::string Reply(int status, const std::string& body);

 private:
  void Serve();

  Script script_;
  const bool head_only_;
  uintptr_t listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<RawHttpRequest> requests_;
  std::thread thread_;
};

}  // namespace testing
}  // namespace tumbrex

#endif  // TUMBREX_UTIL_NET_TESTING_SCRIPTED_HTTP_PEER_H_
