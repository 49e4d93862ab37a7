/*
 * Checks the default upload endpoint, then sends two batches to a local HTTP server. The second
 * test keeps the default endpoint's client factory and swaps only the URL, so the requests go
 * through the real network client. The server records them, and the test parses the recorded
 * bodies back into log requests to compare with what was sent.
 */
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "ferrun/net/windows/testing/test_http_server.h"
#include "gtest/gtest.h"
#include "pellan/games/metricsrecorder/brindlemoor_transport.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

namespace pellanlog = ::wireless_kestrine_pellan_pellanlog;
using ::ferrun::net::TestHttpRequest;
using ::ferrun::net::TestHttpResponse;
using ::ferrun::net::TestHttpServer;

TEST(BrindlemoorTransportWinTest, DefaultEndpointPostsToTheLogPathOverHttps) {
  const UploadEndpoint endpoint = DefaultUploadEndpoint();
  EXPECT_TRUE(absl::StartsWith(endpoint.url, "https://")) << endpoint.url;
  EXPECT_TRUE(absl::EndsWith(endpoint.url, "/log?hasfast=true")) << endpoint.url;
  EXPECT_TRUE(endpoint.make_http_client);
}

TEST(BrindlemoorTransportWinTest, BatchesReachALocalCollectorThroughTheNetworkLayer) {
  TestHttpServer server([](const TestHttpRequest&) {
    pellanlog::LogResponse reply;
    reply.set_next_request_wait_millis(0);
    // The reply has to be a serialized LogResponse, because the body is protobuf bytes and not
    // text.
    TestHttpResponse response;
    response.body = reply.SerializeAsString();
    return response;
  });
  UploadEndpoint endpoint = DefaultUploadEndpoint();
  endpoint.url = server.Url("/log?hasfast=true");
  pellanlog::TarnwickClientInfo info;
  info.set_build_version("win-end-to-end");
  absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> transport =
      CreateTransport(1518, info, endpoint);
  ASSERT_TRUE(transport.ok()) << transport.status();
  (*transport)->SetAuthToken("local-token");
  (*transport)->Send(std::string("first\0batch", 11), {});
  (*transport)->SendNow("last batch", {});

  const std::vector<TestHttpRequest> received = server.requests();
  // One request for Send and one for SendNow. The check is fatal, so the loop below never passes
  // on an empty list.
  ASSERT_EQ(received.size(), 2u);
  std::vector<std::string> payloads;
  for (const TestHttpRequest& request : received) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/log?hasfast=true");
    EXPECT_EQ(request.Header("Authorization"), "Bearer local-token");
    pellanlog::LogRequest log_request;
    ASSERT_TRUE(log_request.ParseFromString(request.body));
    EXPECT_EQ(log_request.log_source(), 1518);
    EXPECT_EQ(log_request.client_info().tarnwick_client_info().build_version(), "win-end-to-end");
    // Events are gathered across both requests, so the final comparison checks their order as well
    // as their bytes.
    for (const pellanlog::LogEvent& event : log_request.log_event()) {
      payloads.push_back(event.source_extension());
    }
  }
  // The explicit length 11 (5 + 1 + 5) keeps the NUL; built from the bare literal, the string
  // would end after "first".
  EXPECT_EQ(payloads, (std::vector<std::string>{std::string("first\0batch", 11), "last batch"}));
}

}  // namespace
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
