// test_http_server.h: a small HTTP/1.1 server on 127.0.0.1 for tests.
//
// The server listens on a free port, serves every connection on a thread of
// its own (keep-alive supported) and answers each request with what the
// handler returns: a status, header fields and a body, after an optional
// bounded delay, or by dropping the connection. It records every request.

#ifndef FERRUN_NET_WINDOWS_TESTING_TEST_HTTP_SERVER_H_
#define FERRUN_NET_WINDOWS_TESTING_TEST_HTTP_SERVER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ferrun {
namespace net {

struct TestHttpRequest {
  std::string method;
  std::string target;
  // Header fields in arrival order, names as sent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first field named `name` (ASCII case-insensitive), or
  // "" when there is none.
  std::string Header(const std::string& name) const;
  // Whether a field named `name` arrived.
  bool HasHeader(const std::string& name) const;
};

struct TestHttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  // Not sent with 204 and 304.
  std::string body;
  // Waited before answering; at most 10 seconds.
  int delay_ms = 0;
  // Close the connection instead of answering.
  bool drop = false;
  // Send Content-Length; without it the body ends with the connection.
  bool content_length = true;
};

class TestHttpServer {
 public:
  using Handler = std::function<TestHttpResponse(const TestHttpRequest&)>;

  // Starts listening; the handler runs on the connection threads.
  explicit TestHttpServer(Handler handler);
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;
  // Closes every connection and joins every thread.
  ~TestHttpServer();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;

  // The requests received so far.
  std::vector<TestHttpRequest> requests();
  // The highest number of requests handled at the same time.
  int max_concurrent() const { return max_concurrent_.load(); }

 private:
  void AcceptLoop();
  void Serve(uintptr_t client);

  Handler handler_;
  uintptr_t listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> concurrent_{0};
  std::atomic<int> max_concurrent_{0};
  std::mutex mutex_;
  std::vector<TestHttpRequest> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace net
}  // namespace ferrun

#endif  // FERRUN_NET_WINDOWS_TESTING_TEST_HTTP_SERVER_H_
