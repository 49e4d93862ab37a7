// tumbrex/util/net/testing/scripted_http_peer.cc

#include "tumbrex/util/net/testing/scripted_http_peer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"

namespace tumbrex {
namespace testing {
namespace {

// Waits until `s` can be read; false once `stopping` is set. Closing a
// socket does not wake a blocked recv everywhere, so the loop polls.
bool WaitReadable(SOCKET s, const std::atomic<bool>& stopping) {
  // Each turn waits at most 20 ms, which bounds how long a stop request goes unnoticed. select()
  // changes both the set's contents and its meaning on return, so the set is rebuilt each time; a
  // result of 0 is a timeout and goes round again.
  while (!stopping.load()) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval timeout = {0, 20000};
    const int n = select(0, &readable, nullptr, nullptr, &timeout);
    if (n < 0) return false;
    if (n > 0) return true;
  }
  return false;
}

// Appends what arrives to `*data` until `done` says the data is complete;
// false when the connection ends first.
bool ReadUntil(SOCKET s, const std::atomic<bool>& stopping, std::string* data,
               const std::function<bool(const std::string&)>& done) {
  char chunk[65536];
  // `done` is asked before the first recv, because the read that completed the head may already
  // have brought the whole body. Receiving first would then wait for bytes that the client has no
  // reason to send.
  while (!done(*data)) {
    if (!WaitReadable(s, stopping)) return false;
    const int n = recv(s, chunk, sizeof(chunk), 0);
    // Zero means the client closed its side, a negative value an error; both leave the data
    // incomplete.
    if (n <= 0) return false;
    data->append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// Whether `data` starts with a complete chunked body.
bool ChunkedComplete(const std::string& data) {
  // Walks from one size line to the next. For "5\r\nhello\r\n0\r\n\r\n" the first line ends at 1,
  // so the position becomes 1 + 2 + 5 + 2 = 10; the second ends at 11 with size 0, giving 15, the
  // length of the data, and the body is complete.
  size_t position = 0;
  for (;;) {
    const size_t line_end = data.find("\r\n", position);
    if (line_end == std::string::npos) return false;
    uint64_t size = 0;
    // A size line that is not plain hexadecimal also counts as complete: no further boundary can
    // be found, so reading stops and the bytes are recorded as they came.
    if (!absl::SimpleHexAtoi(data.substr(position, line_end - position), &size)) return true;
    position = line_end + 2 + size + 2;
    // The chunk's bytes or its closing CR LF have not fully arrived yet. The next call scans again
    // from the start.
    if (position > data.size()) return false;
    if (size == 0) return true;
  }
}

void SendAll(SOCKET s, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send() may take fewer bytes than offered, so the loop advances by what it reports. The cap
    // of 1 MiB per call keeps the length within an int.
    const int n = send(s, data.data() + sent,
                       static_cast<int>(std::min<size_t>(data.size() - sent, 1 << 20)), 0);
    // The client may have closed early; the rest of the reply is dropped without a report.
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

// A head without CR LF is a request line alone: find() gives npos and substr() returns everything.
std::string RawHttpRequest::RequestLine() const { return head.substr(0, head.find("\r\n")); }

std::string RawHttpRequest::Header(const std::string& name) const {
  for (absl::string_view line : absl::StrSplit(head, "\r\n")) {
    const size_t colon = line.find(':');
    // Lines without a colon are skipped. The name must reach right up to the colon, while blanks
    // around the value are trimmed.
    if (colon != absl::string_view::npos && absl::EqualsIgnoreCase(line.substr(0, colon), name)) {
      return std::string(absl::StripAsciiWhitespace(line.substr(colon + 1)));
    }
  }
  return "";
}

int RawHttpRequest::HeaderCount(const std::string& name) const {
  int count = 0;
  for (absl::string_view line : absl::StrSplit(head, "\r\n")) {
    const size_t colon = line.find(':');
    if (colon != absl::string_view::npos && absl::EqualsIgnoreCase(line.substr(0, colon), name)) {
      ++count;
    }
  }
  return count;
}

ScriptedHttpPeer::ScriptedHttpPeer(Script script, bool head_only)
    : script_(std::move(script)), head_only_(head_only) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, so peers in parallel tests don't collide;
  // getsockname() below reads back the choice for Url().
  address.sin_port = 0;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  listen(listener, 8);
  int length = sizeof(address);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listener_ = static_cast<uintptr_t>(listener);
  // Started last, because Serve() reads `listener_` and the other members from the new thread at
  // once.
  thread_ = std::thread([this] { Serve(); });
}

ScriptedHttpPeer::~ScriptedHttpPeer() {
  // The flag ends the wait for connections as well as a read or stall in progress. The thread is
  // joined before the listener closes, since Serve() uses that socket until it returns. A script
  // call still running is waited for.
  stopping_ = true;
  thread_.join();
  closesocket(static_cast<SOCKET>(listener_));
  WSACleanup();
}

std::string ScriptedHttpPeer::Url(const std::string& path) const {
  return absl::StrCat("http://127.0.0.1:", port_, path);
}

std::vector<RawHttpRequest> ScriptedHttpPeer::requests() {
  // The server thread may be appending, so callers get a copy made under the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string ScriptedHttpPeer::Reply(int status, const std::string& body) {
  return absl::StrCat("HTTP/1.1 ", status, " Status\r\nContent-Length: ", body.size(),
                      "\r\nConnection: close\r\n\r\n", body);
}

// Runs on `thread_` and handles one connection from accept to close before taking the next. Each
// connection carries a single request; clients that connect meanwhile wait in the listen backlog.
void ScriptedHttpPeer::Serve() {
  const SOCKET listener = static_cast<SOCKET>(listener_);
  while (WaitReadable(listener, stopping_)) {
    const SOCKET client = accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    std::string data;
    RawHttpRequest request;
    bool complete = ReadUntil(client, stopping_, &data, [](const std::string& d) {
      return d.find("\r\n\r\n") != std::string::npos;
    });
    if (complete) {
      const size_t head_end = data.find("\r\n\r\n");
      request.head = data.substr(0, head_end);
      // What remains after the head and its blank line is the part of the body that arrived with
      // it.
      data.erase(0, head_end + 4);
      size_t length = 0;
      if (head_only_) {
        // The body, if any, is left unread.
      } else if (absl::EqualsIgnoreCase(request.Header("Transfer-Encoding"), "chunked")) {
        // Chunked framing takes precedence over a Content-Length header. A request with neither
        // usable header is complete once its head is.
        complete = ReadUntil(client, stopping_, &data, ChunkedComplete);
      } else if (absl::SimpleAtoi(request.Header("Content-Length"), &length)) {
        complete = ReadUntil(client, stopping_, &data,
                             [length](const std::string& d) { return d.size() >= length; });
      }
      // In head-only mode this is just what happened to arrive together with the head.
      request.body = data;
      {
        // Recorded even if the body was cut short, and before any reply, so a client that has its
        // answer finds the request in requests(). The lock is released before the script runs,
        // which lets a script call requests() itself.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
    }
    if (complete) {
      const PeerReply reply = script_(request);
      if (reply.stall) {
        // Until the client closes the connection or the peer stops.
        std::string ignored;
        // The condition is never met, so only a closed or failed connection or the stop flag ends
        // this read.
        ReadUntil(client, stopping_, &ignored, [](const std::string&) { return false; });
      } else {
        SendAll(client, reply.bytes);
      }
    }
    shutdown(client, SD_BOTH);
    closesocket(client);
  }
}

}  // namespace testing
}  // namespace tumbrex
