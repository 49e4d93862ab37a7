/*
 * Runs the real client against a local HTTP server in the test process, so requests cross an
 * actual socket. Post starts a request and turns its callback into a future, and Await blocks on
 * that future, which lets the tests read as straight-line code. They cover a completed exchange, a
 * connection that fails, and a client destroyed while its request is pending.
 */
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "ferrun/net/windows/testing/test_http_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/ferrun_http_client.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace {

using ::ferrun::net::TestHttpRequest;
using ::ferrun::net::TestHttpResponse;
using ::ferrun::net::TestHttpServer;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using Result = absl::StatusOr<HttpClient::HttpResponse>;

// Posts through `client` and returns a future of the callback's result.
std::future<Result> Post(FerrunHttpClient& client, const std::string& url, std::string body,
                         std::map<std::string, std::string> headers = {}) {
  // The promise is shared because ResponseCallback is a std::function, which needs a copyable
  // callable, and std::promise can only be moved.
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> future = promise->get_future();
  client.SendPostHttpRequestAsync(url, std::move(body), std::move(headers), {},
                                  [promise](Result result) { promise->set_value(std::move(result)); });
  return future;
}

Result Await(std::future<Result>& future) {
  // A timeout is recorded as a test failure without leaving the function. The get() below consumes
  // the future, so await each one once.
  EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  return future.get();
}

TEST(FerrunHttpClientWinTest, PostReachesTheServerAndTheReplyComesBackSplit) {
  TestHttpServer server([](const TestHttpRequest& request) {
    TestHttpResponse response;
    if (request.target == "/missing") {
      response.status = 404;
      response.reason = "Not Found";
      return response;
    }
    response.headers = {{"Content-Type", "application/x-protobuf"}, {"X-Count", "1"}};
    // The explicit length of 7 (two binary bytes plus "reply") keeps the leading zero byte, which
    // would otherwise end the string at once.
    response.body = std::string("\0\x01reply", 7);
    return response;
  });
  FerrunHttpClient client;
  // 3 binary bytes and the 8 characters of " request" make 11. The embedded zero shows that the
  // body is sent by length.
  const std::string body("\x08\x00\xff request", 11);
  std::future<Result> future = Post(client, server.Url("/log?hasfast=true"), body,
                                    {{"Authorization", "Bearer abc"}});
  Result result = Await(future);
  ASSERT_TRUE(result.ok()) << result.status();
  EXPECT_EQ(result->status_code, 200);
  EXPECT_EQ(result->body, std::string("\0\x01reply", 7));
  // The space after the colon stays in the value because header values are not trimmed.
  EXPECT_EQ(result->headers["Content-Type"], " application/x-protobuf");
  EXPECT_EQ(result->headers["X-Count"], " 1");
  EXPECT_THAT(result->unparsed_headers, Not(Contains(HasSubstr("HTTP/1.1"))));

  std::vector<TestHttpRequest> received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/log?hasfast=true");
  EXPECT_EQ(received[0].body, body);
  EXPECT_EQ(received[0].Header("Authorization"), "Bearer abc");

  // A failing status is still a response, not an error.
  std::future<Result> missing = Post(client, server.Url("/missing"), "x");
  Result not_found = Await(missing);
  ASSERT_TRUE(not_found.ok()) << not_found.status();
  EXPECT_EQ(not_found->status_code, 404);
}

TEST(FerrunHttpClientWinTest, ClosedPortIsInternalWithTheFailureText) {
  std::string url;
  {
    // The server lives only in this block, so its port is closed by the time the client posts to
    // the saved URL.
    TestHttpServer gone([](const TestHttpRequest&) { return TestHttpResponse(); });
    url = gone.Url("/log");
  }
  FerrunHttpClient client;
  std::future<Result> future = Post(client, url, "x");
  Result result = Await(future);
  EXPECT_EQ(result.status().code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(result.status().message()),
              HasSubstr("type: 0, code: 2, description: \"Status_ConnectFailed: 12029\""));
}

TEST(FerrunHttpClientWinTest, DestroyingTheClientCancelsARequestInFlight) {
  TestHttpServer server([](const TestHttpRequest&) {
    TestHttpResponse response;
    // The delay must outlast the wait below, so that the request is still unanswered when the
    // client is destroyed.
    response.delay_ms = 3000;
    return response;
  });
  auto client = std::make_unique<FerrunHttpClient>();
  std::future<Result> future = Post(*client, server.Url("/log"), "x");
  // Let the request reach the server before the client goes.
  for (int i = 0; i < 200 && server.requests().empty(); ++i) {
    // At most 200 polls of 10 ms, about 2 seconds in total, which is less than the 3000 ms reply
    // delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Destruction must still complete the callback, or the future would not become ready.
  client.reset();
  Result result = Await(future);
  EXPECT_EQ(result.status().code(), absl::StatusCode::kCancelled);
}

}  // namespace
}  // namespace wireless_kestrine_pellan_pellanlog
