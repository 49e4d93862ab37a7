/*
 * Runs the manager end to end over loopback HTTP. A scripted server picks its answer from the
 * request path, the manager's worker threads carry the requests, and their callbacks append to a
 * locked list on which the test thread waits. Fixture tests each get a new server and manager,
 * while the lifetime tests build their own so that they can count threads, memory blocks and
 * references. Deliveries may come in another order than the sends, so tests with several requests
 * in flight match results by id, size or error code. The last test drives the connection cache
 * directly and sends no request.
 */
#include "ferrun/net/windows/windows_network_manager.h"

#include <windows.h>
#include <tlhelp32.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ferrun/base/allocation_manager.h"
#include "ferrun/base/testing/counting_allocator.h"
#include "ferrun/net/windows/testing/test_http_server.h"
#include "ferrun/net/windows/wininet_status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ferrun {
namespace net {
namespace {

using std::chrono::milliseconds;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

struct Delivery {
  std::string body;
  ResponseInfo info;
};

// Collects deliveries from the worker threads.
class Deliveries {
 public:
  // The callback keeps a bare pointer to this object, so the object must outlive every request
  // that was given one.
  ResponseCallback Callback() {
    return [this](std::string body, const ResponseInfo& info) {
      std::lock_guard<std::mutex> lock(mutex_);
      list_.push_back({std::move(body), info});
      changed_.notify_all();
    };
  }

  // Waits up to 20 s for `count` deliveries; returns them all.
  std::vector<Delivery> WaitFor(size_t count) {
    // A timeout is not reported: the list then simply holds fewer than `count` entries, which is
    // why callers check its size. The copy is made under the lock, so later deliveries do not
    // touch it.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return list_.size() >= count; });
    return list_;
  }

  // Reads the count without waiting, for checks that nothing more has arrived or that everything
  // already has.
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Delivery> list_;
};

int ThreadCount() {
  // A thread snapshot covers the whole system whatever process id is passed, so the loop has to
  // filter by owner.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  // Thread32First fails when the structure's size is not set beforehand.
  entry.dwSize = sizeof(entry);
  int count = 0;
  const DWORD pid = GetCurrentProcessId();
  for (BOOL ok = Thread32First(snapshot, &entry); ok; ok = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == pid) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// Waits up to five seconds for the process to have `count` threads.
bool ThreadCountReturnsTo(int count) {
  // Polls because threads may still be ending when the caller asks: up to 500 rounds of 10 ms,
  // stopping at the first match.
  for (int i = 0; i < 500 && ThreadCount() != count; ++i) std::this_thread::sleep_for(milliseconds(10));
  return ThreadCount() == count;
}

std::string BinaryBody(size_t size) {
  std::string body(size, '\0');
  // Seven is odd, so each full block of 256 bytes holds every byte value once, NUL, CR and LF
  // included. The term i / 256 shifts each block against the one before: byte 0 is 0, byte 1 is 7,
  // and byte 256 is 1793 & 0xFF = 1. A lost or repeated block therefore shows up in a comparison.
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return body;
}

// Gives each test a running server, a manager connected to nothing yet and an empty list of
// deliveries.
class WindowsNetworkManagerTest : public testing::Test {
 protected:
  WindowsNetworkManagerTest()
      : server_([this](const TestHttpRequest& request) { return Respond(request); }),
        manager_(WindowsNetworkManager::Create(
            base::AllocationManager::GetInstance()->GetAllocator(base::kLongLifetime))) {}

  ~WindowsNetworkManagerTest() override {
    // Must happen in the destructor's body. Members are destroyed in reverse order, so
    // `deliveries_` would otherwise go before the manager whose callbacks write to it.
    manager_->CancelAllRequests();
    manager_.reset();
  }

  // Answers by path: /status/<code>, /slow/<ms>, /drop, /big, /stream,
  // /redirect/<code> (to /trap, on this server).
  TestHttpResponse Respond(const TestHttpRequest& request) {
    TestHttpResponse response;
    const std::string& target = request.target;
    response.headers.push_back({"X-Reply", "yes"});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (target.rfind("/status/", 0) == 0) {
      // Skips the 8 characters of "/status/", so "/status/204" gives 204. The offsets 6 and 10
      // below do the same for "/slow/" and "/redirect/".
      response.status = std::stoi(target.substr(8));
      response.reason = "Scripted";
      response.body = "status body";
    } else if (target.rfind("/slow/", 0) == 0) {
      response.delay_ms = std::stoi(target.substr(6));
      response.body = "slow";
    } else if (target.rfind("/redirect/", 0) == 0) {
      response.status = std::stoi(target.substr(10));
      response.reason = "Moved";
      // The target is this same server, so a redirect that was followed would appear among its
      // recorded requests.
      response.headers.push_back({"Location", server_.Url("/trap")});
      response.body = "moved";
    } else if (target == "/drop") {
      response.drop = true;
    } else if (target == "/big") {
      // The 17 extra bytes make the length, 5242897, no multiple of a round buffer size, so the
      // last read has to be a partial one.
      response.body = BinaryBody(5 * 1024 * 1024 + 17);
    } else if (target == "/stream") {
      response.body = BinaryBody(3 * 1024 * 1024 + 5);
      // With no length announced, the client learns where the body ends only from the closing of
      // the connection.
      response.content_length = false;
    } else {
      // Echoing the body lets a test check both directions with one comparison.
      response.body = "echo:" + request.body;
    }
    return response;
  }

  Url UrlFor(const std::string& path) { return Url(server_.Url(path)); }

  HttpRequest Post(std::string body) {
    HttpRequest request;
    request.method = HttpRequest::kPost;
    request.body = std::move(body);
    return request;
  }

  TestHttpServer server_;
  base::ReferentPtr<WindowsNetworkManager> manager_;
  Deliveries deliveries_;
};

TEST_F(WindowsNetworkManagerTest, PostArrivesByteForByteAndResponseComesBack) {
  // 70000 bytes is more than 64 KiB and includes NUL bytes, so a body cut at a zero or at a 16-bit
  // length would not compare equal.
  HttpRequest request = Post(BinaryBody(70000));
  request.headers["Content-Type"] = "application/x-protobuf";
  request.headers["Authorization"] = "Bearer token-123";
  request.headers["X-Trace"] = "a b c";
  const int32_t id = manager_->Send(UrlFor("/upload?x=1"), request, deliveries_.Callback());
  // Zero is the id of a refused request, as the test of CancelAllRequests shows.
  ASSERT_NE(id, 0);

  std::vector<Delivery> got = deliveries_.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].info.id, id);
  EXPECT_EQ(got[0].info.type, RequestStatus::kHttpStatus);
  EXPECT_EQ(got[0].info.code, 200);
  EXPECT_EQ(got[0].info.description, "");
  EXPECT_EQ(got[0].body, "echo:" + request.body);
  ASSERT_TRUE(got[0].info.headers);
  const std::vector<std::string>& lines = got[0].info.headers->lines;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "HTTP/1.1 200 OK");
  EXPECT_THAT(lines, Contains("X-Reply: yes"));

  std::vector<TestHttpRequest> received = server_.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/upload?x=1");
  EXPECT_EQ(received[0].body, request.body);
  EXPECT_EQ(received[0].Header("Content-Type"), "application/x-protobuf");
  EXPECT_EQ(received[0].Header("Authorization"), "Bearer token-123");
  EXPECT_EQ(received[0].Header("X-Trace"), "a b c");
  // The request sets no such header, so this value has to come from the manager's side.
  EXPECT_EQ(received[0].Header("User-Agent"), "Ferrun Network Agent");
}

// A GET drops the body it was given, PUT and DELETE carry theirs, and the unknown method 42 goes
// out as a GET.
TEST_F(WindowsNetworkManagerTest, MethodsSendTheirBodyOnlyWhenTheyShould) {
  const struct {
    int32_t method;
    const char* verb;
    const char* body;
    const char* received_body;
  } kCases[] = {
      {HttpRequest::kGet, "GET", "ignored", ""},       {HttpRequest::kPost, "POST", "", ""},
      {HttpRequest::kPut, "PUT", "put-body", "put-body"},
      {HttpRequest::kDelete, "DELETE", "del", "del"},  {42, "GET", "ignored", ""},
  };
  for (const auto& c : kCases) {
    HttpRequest request;
    request.method = static_cast<HttpRequest::Method>(c.method);
    request.body = c.body;
    manager_->Send(UrlFor("/m"), request, deliveries_.Callback());
  }
  ASSERT_EQ(deliveries_.WaitFor(std::size(kCases)).size(), std::size(kCases));
  std::vector<TestHttpRequest> received = server_.requests();
  ASSERT_EQ(received.size(), std::size(kCases));
  // The requests run on several workers and may arrive in any order, so each case searches the
  // whole list. Both GET rows can match the same entry; the size check above makes sure that none
  // is missing.
  for (const auto& c : kCases) {
    bool found = false;
    for (const auto& r : received) {
      if (r.method == c.verb && r.body == c.received_body) found = true;
    }
    EXPECT_TRUE(found) << c.verb << " " << c.body;
  }
}

// The codes mark the edges of success: 200 to 206 deliver body and header lines, while 207 is the
// first code above that range and delivers neither.
TEST_F(WindowsNetworkManagerTest, StatusCodesDecideBodyAndHeaderLines) {
  const struct {
    int code;
    bool success;
  } kCases[] = {{200, true}, {204, true}, {206, true}, {207, false},
                {409, false}, {404, false}, {500, false}};
  for (const auto& c : kCases) {
    // A new collector per case ties the single delivery to the code just requested.
    Deliveries one;
    manager_->Send(UrlFor("/status/" + std::to_string(c.code)), Post("x"), one.Callback());
    std::vector<Delivery> got = one.WaitFor(1);
    ASSERT_EQ(got.size(), 1u) << c.code;
    EXPECT_EQ(got[0].info.type, RequestStatus::kHttpStatus) << c.code;
    EXPECT_EQ(got[0].info.code, c.code);
    if (c.success) {
      // HTTP allows no body with a 204, so it is empty although the handler sets one.
      EXPECT_EQ(got[0].body, c.code == 204 ? "" : "status body") << c.code;
      ASSERT_TRUE(got[0].info.headers) << c.code;
      EXPECT_THAT(got[0].info.headers->lines[0], HasSubstr(std::to_string(c.code)));
    } else {
      EXPECT_EQ(got[0].body, "") << c.code;
      EXPECT_FALSE(got[0].info.headers) << c.code;
    }
  }
}

TEST_F(WindowsNetworkManagerTest, LargeAndUnannouncedBodiesArriveWhole) {
  manager_->Send(UrlFor("/big"), HttpRequest(), deliveries_.Callback());
  manager_->Send(UrlFor("/stream"), HttpRequest(), deliveries_.Callback());
  std::vector<Delivery> got = deliveries_.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  for (const auto& d : got) {
    EXPECT_EQ(d.info.code, 200);
    // The two deliveries can come in either order, so the size tells them apart: 4 MiB lies
    // between the 5242897 bytes of "/big" and the 3145733 of "/stream".
    const bool big = d.body.size() > 4 * 1024 * 1024;
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data.
    EXPECT_TRUE(d.body == BinaryBody(big ? 5 * 1024 * 1024 + 17 : 3 * 1024 * 1024 + 5));
  }
}

TEST_F(WindowsNetworkManagerTest, RedirectsAreDeliveredAndNeverFollowed) {
  for (int code : {301, 302, 303, 307, 308}) {
    Deliveries one;
    HttpRequest request = Post("x");
    request.headers["Authorization"] = "Bearer secret";
    manager_->Send(UrlFor("/redirect/" + std::to_string(code)), request, one.Callback());
    std::vector<Delivery> got = one.WaitFor(1);
    ASSERT_EQ(got.size(), 1u) << code;
    EXPECT_EQ(got[0].info.type, RequestStatus::kHttpStatus) << code;
    EXPECT_EQ(got[0].info.code, code);
    EXPECT_EQ(got[0].body, "") << code;
  }
  // A followed redirect would have left a request for "/trap" here, so every recorded target must
  // begin with "/redirect/".
  for (const TestHttpRequest& received : server_.requests()) {
    EXPECT_EQ(received.target.rfind("/redirect/", 0), 0u) << received.target;
  }
}

TEST_F(WindowsNetworkManagerTest, LimitsEndRequestsAsFailures) {
  // Each row aims at one limit. The size rows pass a timeout of 0 and still expect the size error,
  // so 0 must not act as a time limit that has already run out. 1 << 20 is the 1048576 named in
  // their descriptions.
  const struct {
    const char* path;
    int timeout_ms;
    uint64_t max_body;
    const char* description;
  } kCases[] = {
      {"/slow/8000", 600, 0, "Status_TimedOut"},
      {"/big", 0, 1 << 20, "Status_ResponseTooLarge: 1048576"},
      {"/stream", 0, 1 << 20, "Status_ResponseTooLarge: 1048576"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    HttpRequest request = Post("x");
    request.timeout = milliseconds(c.timeout_ms);
    request.max_response_body = c.max_body;
    Deliveries one;
    const auto start = std::chrono::steady_clock::now();
    manager_->Send(UrlFor(c.path), request, one.Callback());
    std::vector<Delivery> got = one.WaitFor(1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.type, RequestStatus::kNoHttpStatus);
    EXPECT_EQ(got[0].info.code, RequestStatus::kFailed);
    EXPECT_EQ(got[0].info.description, c.description);
    EXPECT_EQ(got[0].body, "");
    // For the slow path the bound is 600 + 3000 = 3600 ms, well below the server's delay of 8000
    // ms, so the timeout and not the late reply must have ended the request.
    EXPECT_LT(elapsed, milliseconds(c.timeout_ms + 3000));
  }
  // A body at its limit arrives whole, and a reply within its time counts.
  HttpRequest request = Post("x");
  // "status body" is exactly 11 bytes long, which shows that the limit itself is still allowed.
  request.max_response_body = 11;
  request.timeout = milliseconds(5000);
  manager_->Send(UrlFor("/status/200"), request, deliveries_.Callback());
  std::vector<Delivery> got = deliveries_.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].info.code, 200);
  EXPECT_EQ(got[0].body, "status body");
}

TEST_F(WindowsNetworkManagerTest, ConnectionFailuresAreReported) {
  // A port that was free a moment ago: nothing listens on it any more.
  int closed_port;
  {
    // The server picks a port and gives it up again at the end of this block.
    TestHttpServer gone([](const TestHttpRequest&) { return TestHttpResponse(); });
    closed_port = gone.port();
  }
  manager_->Send(Url("http://127.0.0.1:" + std::to_string(closed_port) + "/x"), Post("x"),
                 deliveries_.Callback());
  manager_->Send(UrlFor("/drop"), Post("x"), deliveries_.Callback());
  std::vector<Delivery> got = deliveries_.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  bool saw_closed_port = false;
  for (const auto& d : got) {
    // A dropped connection fails in the system (12152 on Windows) or, under
    // Wine, yields the status 0; neither is a success.
    EXPECT_FALSE(d.info.type == RequestStatus::kHttpStatus && d.info.code >= 200 &&
                 d.info.code <= 206)
        << d.info.type << " " << d.info.code;
    EXPECT_EQ(d.body, "");
    EXPECT_FALSE(d.info.headers);
    // The two failures arrive in no fixed order, so the refused connection is recognised by its
    // code: 12029 is ERROR_INTERNET_CANNOT_CONNECT.
    if (d.info.system_error == 12029) {
      saw_closed_port = true;
      EXPECT_EQ(d.info.type, RequestStatus::kNoHttpStatus);
      EXPECT_EQ(d.info.code, RequestStatus::kFailed);
      EXPECT_EQ(d.info.description, "Status_ConnectFailed: 12029");
    }
  }
  // Without this the loop would pass even if neither delivery carried the expected code.
  EXPECT_TRUE(saw_closed_port);
}

TEST_F(WindowsNetworkManagerTest, HttpsAgainstAPlainServerFails) {
  // An https URL is opened secure whatever its port.
  manager_->Send(Url("https://127.0.0.1:" + std::to_string(server_.port()) + "/x"), Post("x"),
                 deliveries_.Callback());
  std::vector<Delivery> got = deliveries_.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].info.type, RequestStatus::kNoHttpStatus);
  EXPECT_EQ(got[0].info.code, RequestStatus::kFailed);
  // Which error a plain-text answer to a TLS handshake gives is left open. The test asks only for
  // some system error and for the description that StatusFromWininetError makes of it.
  EXPECT_NE(got[0].info.system_error, 0);
  EXPECT_EQ(got[0].info.description,
            StatusFromWininetError(static_cast<uint32_t>(got[0].info.system_error)).description);
}

TEST_F(WindowsNetworkManagerTest, UnsafeHeadersAndInvalidUrlsAreNeverSent) {
  HttpRequest injected = Post("x");
  // Sent as it stands, the CR LF would end this field and start a second header.
  injected.headers["Authorization"] = "Bearer abc\r\nX-Injected: 1";
  HttpRequest nul = Post("x");
  // The length of 3 keeps the NUL and the "b" after it, which a bare literal would lose.
  nul.headers["X-Nul"] = std::string("a\0b", 3);

  testing::internal::CaptureStderr();
  // A bad request still gets an id, and its outcome comes through the callback as status 400
  // although no server answered.
  EXPECT_NE(manager_->Send(UrlFor("/a"), injected, deliveries_.Callback()), 0);
  EXPECT_NE(manager_->Send(UrlFor("/b"), nul, deliveries_.Callback()), 0);
  EXPECT_NE(manager_->Send(Url(std::string("http://")), Post("x"), deliveries_.Callback()), 0);
  EXPECT_NE(manager_->Send(Url(std::string("not a url")), Post("x"), deliveries_.Callback()), 0);
  // The log is read before any delivery is awaited, so the line for a bad request must be written
  // by the time its Send returns.
  const std::string log = testing::internal::GetCapturedStderr();

  std::vector<Delivery> got = deliveries_.WaitFor(4);
  ASSERT_EQ(got.size(), 4u);
  for (const auto& d : got) {
    EXPECT_EQ(d.info.type, RequestStatus::kHttpStatus);
    EXPECT_EQ(d.info.code, 400);
  }
  EXPECT_THAT(log, HasSubstr("] Bad client request: " + server_.Url("/a") + "\n"));
  // The log may name the URL but must not contain the header's value.
  EXPECT_THAT(log, Not(HasSubstr("Bearer")));
  // Gives a request sent by mistake time to reach the server before the list is checked.
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WindowsNetworkManagerTest, CancelledRequestsGetExactlyOneCallback) {
  // Twenty slow requests occupy every worker thread; five more wait in the
  // queue.
  std::vector<int32_t> ids;
  for (int i = 0; i < 25; ++i) {
    ids.push_back(manager_->Send(UrlFor("/slow/800"), Post("x"), deliveries_.Callback()));
  }
  // Time for the workers to take the first twenty requests. The ten cancelled next are then of
  // both kinds: 15 to 19 are running and 20 to 24 still wait in the queue.
  std::this_thread::sleep_for(milliseconds(200));
  for (int i = 15; i < 25; ++i) EXPECT_TRUE(manager_->CancelRequest(ids[i])) << i;
  std::vector<Delivery> got = deliveries_.WaitFor(25);
  // The pause is longer than the 800 ms the server takes, so a cancelled request that was already
  // running would finish within it, and a second callback would raise the count above 25.
  std::this_thread::sleep_for(milliseconds(1500));  // nothing more may arrive
  EXPECT_EQ(deliveries_.size(), 25u);
  for (const auto& d : got) {
    const bool cancelled = std::find(ids.begin() + 15, ids.end(), d.info.id) != ids.end();
    EXPECT_EQ(d.info.type, cancelled ? RequestStatus::kNoHttpStatus : RequestStatus::kHttpStatus);
    EXPECT_EQ(d.info.code, cancelled ? RequestStatus::kCancelled : 200);
  }
}

TEST_F(WindowsNetworkManagerTest, CancelAllWaitsForRunningRequestsAndRefusesLaterOnes) {
  for (int i = 0; i < 3; ++i) manager_->Send(UrlFor("/slow/300"), Post("x"), deliveries_.Callback());
  std::this_thread::sleep_for(milliseconds(100));
  manager_->CancelAllRequests();
  // Reads the count without waiting: CancelAllRequests may return only after the callbacks of the
  // running requests have been made.
  EXPECT_EQ(deliveries_.size(), 3u);
  EXPECT_EQ(manager_->Send(UrlFor("/a"), Post("x"), deliveries_.Callback()), 0);
  // The fourth delivery awaited is that of the refused Send, which must report a cancellation like
  // the other three.
  std::vector<Delivery> got = deliveries_.WaitFor(4);
  for (const auto& d : got) EXPECT_EQ(d.info.code, RequestStatus::kCancelled);
}

TEST_F(WindowsNetworkManagerTest, TwentyRequestsRunConcurrently) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    manager_->Send(UrlFor("/slow/500"), Post(std::to_string(i)), deliveries_.Callback());
  }
  std::vector<Delivery> got = deliveries_.WaitFor(20);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(got.size(), 20u);
  for (const auto& d : got) EXPECT_EQ(d.info.code, 200);
  // The server's own count shows the overlap independently of timing. It asks for just two at
  // once, so a slow machine does not fail the test.
  EXPECT_GE(server_.max_concurrent(), 2);
  // One after the other they would take ten seconds.
  EXPECT_LT(elapsed, std::chrono::seconds(8));
  std::cerr << "20 requests of 500 ms: " << std::chrono::duration_cast<milliseconds>(elapsed).count()
            << " ms, at most " << server_.max_concurrent() << " at once\n";
}

TEST(WindowsNetworkManagerLifetimeTest, DestructionJoinsEveryThread) {
  const int before = ThreadCount();
  {
    base::ReferentPtr<WindowsNetworkManager> manager = WindowsNetworkManager::Create();
    // At least, not exactly, because the system libraries may start threads of their own.
    EXPECT_GE(ThreadCount(), before + WindowsNetworkManager::kThreadCount);
    EXPECT_EQ(manager->GetName(), "WindowsNetworkManager");
    manager->CancelAllRequests();
  }
  EXPECT_TRUE(ThreadCountReturnsTo(before));
}

TEST(WindowsNetworkManagerLifetimeTest, ManagerAndItsContainersUseTheGivenSource) {
  TestHttpServer server([](const TestHttpRequest& request) {
    TestHttpResponse response;
    response.body = "echo:" + request.body;
    return response;
  });
  // Declared outside the block so that the source outlives the manager and can be questioned after
  // the manager is gone.
  base::ReferentPtr<base::CountingAllocator> source(new base::CountingAllocator());
  {
    base::ReferentPtr<WindowsNetworkManager> manager = WindowsNetworkManager::Create(source.get());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->allocator(), source.get());
    // The manager, its pool and the pool's list of threads at least.
    const int blocks_after_create = source->allocations();
    EXPECT_GE(blocks_after_create, 3);
    Deliveries deliveries;
    HttpRequest request;
    request.method = HttpRequest::kPost;
    request.body = "x";
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(manager->Send(Url(server.Url("/")), request, deliveries.Callback()), 0);
    }
    std::vector<Delivery> got = deliveries.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    for (const Delivery& delivery : got) EXPECT_EQ(delivery.body, "echo:x");
    // Each request, its entries in both request maps and the queue.
    EXPECT_GE(source->allocations(), blocks_after_create + 3 * 3);
    manager->CancelAllRequests();
  }
  EXPECT_EQ(source->live(), 0u);
  EXPECT_EQ(source->foreign_blocks(), 0);
  // Only this test's own reference is left, so the manager has given back the one it held.
  EXPECT_EQ(source->reference_count(), 1);
}

TEST(WindowsNetworkManagerLifetimeTest, LastReferenceReleasedInACallbackDoesNotHang) {
  // Closing each connection leaves no server thread behind.
  TestHttpServer server([](const TestHttpRequest&) {
    TestHttpResponse response;
    response.content_length = false;
    return response;
  });
  // Counted after the server has started and before the manager exists, so only the manager's
  // threads have to disappear again.
  const int before = ThreadCount();
  // The extra shared pointer lets the callback clear the one strong reference to the manager from
  // inside. Until it does, the manager's request, its callback and `holder` keep each other alive.
  auto holder = std::make_shared<base::ReferentPtr<WindowsNetworkManager>>(
      WindowsNetworkManager::Create());
  std::atomic<bool> called{false};
  HttpRequest request;
  (*holder)->Send(Url(server.Url("/")), request,
                  [holder, &called](std::string, const ResponseInfo&) {
                    // A destructor running right here would have to join the very thread it runs
                    // on, which could never finish.
                    holder->reset();  // the last strong reference, on a worker thread
                    called = true;
                  });
  // The callback owns a copy of `holder`; this test lets go of its own.
  std::weak_ptr<base::ReferentPtr<WindowsNetworkManager>> watch = holder;
  holder.reset();
  for (int i = 0; i < 500 && !called; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_TRUE(called);
  EXPECT_TRUE(ThreadCountReturnsTo(before));
  // Expiry proves that the callback itself was destroyed, since it owned the last copy of
  // `holder`.
  EXPECT_TRUE(watch.expired());
}

TEST(WininetConnectionCacheTest, SharesALiveConnectionAndReopensAfterwards) {
  // No listener is needed on ports 9 and 10, because InternetConnectA only prepares a handle for
  // HTTP and contacts no server.
  HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  WininetConnectionCache cache;
  cache.Reset(session);
  const Url https(std::string("https://127.0.0.1:9/x"));
  const Url https_other_port(std::string("https://127.0.0.1:10/x"));
  const Url http(std::string("http://127.0.0.1:9/x"));
  EXPECT_EQ(WininetConnectionCache::KeyOf(https), "https://127.0.0.1:9");
  // The key holds the host in lower case and the scheme's default port, so different spellings of
  // one server share a connection.
  EXPECT_EQ(WininetConnectionCache::KeyOf(Url(std::string("https://Host/"))), "https://host:443");

  base::ReferentPtr<WininetConnection> first, second, other, plain;
  EXPECT_TRUE(cache.GetConnection(https, &first).IsHttpSuccess());
  EXPECT_TRUE(cache.GetConnection(https, &second).IsHttpSuccess());
  EXPECT_TRUE(cache.GetConnection(https_other_port, &other).IsHttpSuccess());
  EXPECT_TRUE(cache.GetConnection(http, &plain).IsHttpSuccess());
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_TRUE(first->secure());
  EXPECT_FALSE(plain->secure());

  // Once nobody holds it, the connection is closed and a new one is made.
  base::WeakReferentPtr<WininetConnection> weak(first.get());
  first.reset();
  second.reset();
  // The cache keeps only a weak reference, so dropping both holders is enough to end the
  // connection.
  EXPECT_FALSE(weak.Acquire());
  base::ReferentPtr<WininetConnection> fresh;
  EXPECT_TRUE(cache.GetConnection(https, &fresh).IsHttpSuccess());
  EXPECT_TRUE(fresh);
  // The connections are released before the session handle from which they were opened is closed.
  fresh.reset();
  other.reset();
  plain.reset();
  InternetCloseHandle(session);
}

}  // namespace
}  // namespace net
}  // namespace ferrun
