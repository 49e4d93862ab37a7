#include "ferrun/net/windows/testing/test_http_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace ferrun {
namespace net {
namespace {

constexpr int kMaxDelayMs = 10000;

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Waits until `s` can be read; false once `stopping` is set. A blocked
// accept or recv is not woken by closing its socket on every system.
bool WaitReadable(SOCKET s, const std::atomic<bool>& stopping) {
  while (!stopping.load()) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval timeout = {0, 20000};
    int n = select(0, &readable, nullptr, nullptr, &timeout);
    if (n < 0) return false;
    if (n > 0) return true;
  }
  return false;
}

bool SendAll(SOCKET s, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    int n = send(s, data.data() + sent, static_cast<int>(std::min<size_t>(data.size() - sent, 1 << 20)), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads into `buffer` until it holds at least `size` bytes.
bool ReadAtLeast(SOCKET s, const std::atomic<bool>& stopping, std::string* buffer,
                 size_t size) {
  char chunk[65536];
  while (buffer->size() < size) {
    if (!WaitReadable(s, stopping)) return false;
    int n = recv(s, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    buffer->append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// Reads one request from `s`, keeping bytes that follow it in `pending`.
bool ReadRequest(SOCKET s, const std::atomic<bool>& stopping, std::string* pending,
                 TestHttpRequest* request) {
  size_t head_end;
  char chunk[65536];
  while ((head_end = pending->find("\r\n\r\n")) == std::string::npos) {
    if (!WaitReadable(s, stopping)) return false;
    int n = recv(s, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    pending->append(chunk, static_cast<size_t>(n));
    // Not HTTP (for example a TLS handshake): close the connection.
    if (!std::isupper(static_cast<unsigned char>((*pending)[0]))) return false;
  }
  const std::string head = pending->substr(0, head_end);
  pending->erase(0, head_end + 4);

  size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  size_t first_space = request_line.find(' ');
  size_t second_space = request_line.find(' ', first_space + 1);
  request->method = request_line.substr(0, first_space);
  request->target = request_line.substr(first_space + 1, second_space - first_space - 1);
  while (line_end != std::string::npos) {
    size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string line = head.substr(start, line_end == std::string::npos ? line_end : line_end - start);
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t value_start = line.find_first_not_of(' ', colon + 1);
    request->headers.emplace_back(line.substr(0, colon),
                                  value_start == std::string::npos ? "" : line.substr(value_start));
  }
  size_t length = 0;
  if (request->HasHeader("Content-Length")) {
    length = std::strtoul(request->Header("Content-Length").c_str(), nullptr, 10);
  }
  if (!ReadAtLeast(s, stopping, pending, length)) return false;
  request->body = pending->substr(0, length);
  pending->erase(0, length);
  return true;
}

}  // namespace

std::string TestHttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return value;
  }
  return "";
}

bool TestHttpRequest::HasHeader(const std::string& name) const {
  for (const auto& entry : headers) {
    if (EqualsIgnoringCase(entry.first, name)) return true;
  }
  return false;
}

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  listen(listener, SOMAXCONN);
  int size = sizeof(address);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  listener_ = listener;
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  stopping_ = true;
  acceptor_.join();
  closesocket(static_cast<SOCKET>(listener_));
  for (std::thread& thread : threads_) thread.join();
  WSACleanup();
}

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<TestHttpRequest> TestHttpServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestHttpServer::AcceptLoop() {
  while (WaitReadable(static_cast<SOCKET>(listener_), stopping_)) {
    SOCKET client = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back([this, client] { Serve(client); });
  }
}

void TestHttpServer::Serve(uintptr_t client_value) {
  SOCKET client = static_cast<SOCKET>(client_value);
  std::string pending;
  for (;;) {
    TestHttpRequest request;
    if (!ReadRequest(client, stopping_, &pending, &request)) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    int now = concurrent_.fetch_add(1) + 1;
    int seen = max_concurrent_.load();
    while (now > seen && !max_concurrent_.compare_exchange_weak(seen, now)) {
    }
    TestHttpResponse response = handler_(request);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::min(response.delay_ms, kMaxDelayMs));
    while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    concurrent_.fetch_sub(1);
    if (response.drop || stopping_) break;

    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    if (response.status == 204 || response.status == 304) response.body.clear();
    if (response.content_length) {
      out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    } else {
      out += "Connection: close\r\n";
    }
    out += "\r\n" + response.body;
    if (!SendAll(client, out) || !response.content_length) break;
  }
  shutdown(client, SD_SEND);
  closesocket(client);
}

}  // namespace net
}  // namespace ferrun
