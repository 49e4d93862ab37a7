/*
 * Drives the client against an in-memory manager whose requests the tests complete by hand. The
 * fixture posts through the client, the fake manager keeps the request object it is given, and a
 * test then delivers a response, cancels or destroys the client. The converted outcome arrives in
 * `results_` on the same thread, so it can be checked right after each step. The fixture shares
 * the manager with the client, which lets tests look at it after the client is gone.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/ferrun_http_client.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "ferrun/base/referent.h"
#include "ferrun/net/active_request.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace {

using ::ferrun::base::ReferentPtr;
using ::ferrun::net::ActiveRequest;
using ::ferrun::net::RequestStatus;
using ::testing::StartsWith;

// Keeps every request it is handed, for the test to complete.
class FakeManager : public ferrun::net::AbstractNetworkManager {
 public:
  // Holds a counted reference to the live request and a copy of its HTTP part, which arrives only
  // as a const reference.
  struct Added {
    ReferentPtr<ActiveRequest> request;
    ferrun::net::HttpRequest http_request;
  };

  void AfterCancelAll() override { ++after_cancel_all_calls; }

  std::vector<Added> added;
  std::vector<int32_t> cancelled;
  int after_cancel_all_calls = 0;

 protected:
  void CancelPlatformRequest(const ReferentPtr<ActiveRequest>& request) override {
    // Just records the id. The cancelled result that tests see is delivered by the base manager,
    // not by this fake.
    cancelled.push_back(request->id());
  }
  bool AddPlatformRequest(const ReferentPtr<ActiveRequest>& request,
                          const ferrun::net::HttpRequest& http_request) override {
    added.push_back({request, http_request});
    return true;
  }
  // The manager waits for every request object to go.
  void CancelAllPlatformRequests() override { added.clear(); }
};

class FerrunHttpClientTest : public testing::Test {
 protected:
  FerrunHttpClientTest()
      : manager_(ferrun::base::MakeReferent<FakeManager>(nullptr)),
        client_(std::make_unique<FerrunHttpClient>(manager_)) {}

  HttpClient::Canceller Post(std::map<std::string, std::string> headers = {},
                             HttpClient::RequestLimits limits = {}) {
    return client_->SendPostHttpRequestAsync(
        "https://Logs.Example.com/log?hasfast=true", "request bytes", std::move(headers), limits,
        [this](absl::StatusOr<HttpClient::HttpResponse> result) {
          results_.push_back(std::move(result));
        });
  }

  // Declared first and so destroyed last, after the client has used it to cancel its requests.
  ReferentPtr<FakeManager> manager_;
  // Declared before the client, whose destruction still delivers here.
  std::vector<absl::StatusOr<HttpClient::HttpResponse>> results_;
  std::unique_ptr<FerrunHttpClient> client_;
};

TEST_F(FerrunHttpClientTest, PostsBodyAndHeadersAndDeliversAnyStatusAsResponse) {
  Post({{"Authorization", "Bearer t"}});
  ASSERT_EQ(manager_->added.size(), 1u);
  const FakeManager::Added& sent = manager_->added[0];
  // The fixture posts to "Logs.Example.com"; the parsed URL gives the host back in lower case,
  // with path and query unchanged.
  EXPECT_EQ(sent.request->url().GetText(), "https://logs.example.com/log?hasfast=true");
  EXPECT_EQ(sent.http_request.method, ferrun::net::HttpRequest::kPost);
  EXPECT_EQ(sent.http_request.body, "request bytes");
  EXPECT_EQ(sent.http_request.headers,
            (std::map<std::string, std::string>{{"Authorization", "Bearer t"}}));
  EXPECT_TRUE(results_.empty());

  // The body is filled in before the delivery, because the callback has already run when
  // `DeliverResponse` returns.
  sent.request->body() = "not found";
  sent.request->DeliverResponse(RequestStatus::Http(404),
                                std::vector<std::string>{"HTTP/1.1 404 Not Found", "A: b"});
  ASSERT_EQ(results_.size(), 1u);
  // A 404 is still an HTTP response, so the result is OK and the code sits inside it.
  ASSERT_TRUE(results_[0].ok()) << results_[0].status();
  EXPECT_EQ(results_[0]->status_code, 404);
  EXPECT_EQ(results_[0]->body, "not found");
  // The status line gives no header entry, and the value keeps the space after the colon: "A: b"
  // becomes "A" and " b".
  EXPECT_EQ(results_[0]->headers, (std::map<std::string, std::string>{{"A", " b"}}));
}

TEST_F(FerrunHttpClientTest, LimitsBecomeTheNetworkRequestsLimits) {
  struct Case {
    absl::Duration timeout;
    uint64_t max_response_body;
    int64_t timeout_ms;
  };
  // The infinite timeout expects 0, the untouched default, and this is why a zero timeout has to
  // come out as 1.
  const Case cases[] = {
      {absl::InfiniteDuration(), 0, 0},
      {absl::Seconds(30), 1 << 20, 30000},
      {absl::Microseconds(1500), 7, 2},  // rounded up to whole milliseconds
      {absl::ZeroDuration(), 0, 1},      // no time at all still bounds the request
  };
  for (const Case& c : cases) {
    HttpClient::RequestLimits limits;
    limits.timeout = c.timeout;
    limits.max_response_body = c.max_response_body;
    Post({}, limits);
    // Earlier requests stay in the manager, so the last element is the one this pass sent. The
    // reference is taken anew each time, as another `Post` may move the vector's elements.
    const ferrun::net::HttpRequest& sent = manager_->added.back().http_request;
    EXPECT_EQ(sent.timeout.count(), c.timeout_ms) << c.timeout;
    EXPECT_EQ(sent.max_response_body, c.max_response_body) << c.timeout;
  }
}

TEST_F(FerrunHttpClientTest, FailedConnectionIsInternalWithTheResponseInfoText) {
  Post();
  // The manager assigns the id, so it is read back from the request to build the expected text.
  const int32_t id = manager_->added[0].request->id();
  manager_->added[0].request->DeliverResponse(
      RequestStatus::Failed("Status_ConnectFailed: 12029", 12029));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0].status().code(), absl::StatusCode::kInternal);
  EXPECT_EQ(results_[0].status().message(),
            "ResponseInfo[id: " + std::to_string(id) +
                ", type: 0, code: 2, description: \"Status_ConnectFailed: 12029\", headers: ]");
}

TEST_F(FerrunHttpClientTest, CancellerCancelsItsRequestOnly) {
  HttpClient::Canceller cancel_first = Post();
  // The returned canceller is dropped, which does not cancel: this request stays outstanding.
  Post();
  ASSERT_EQ(manager_->added.size(), 2u);
  const int32_t first_id = manager_->added[0].request->id();

  cancel_first();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0].status().code(), absl::StatusCode::kCancelled);
  // Only the start of the text is compared. A cancelled request shows code 1, where the failed
  // connection above shows code 2.
  EXPECT_THAT(std::string(results_[0].status().message()),
              StartsWith("ResponseInfo[id: " + std::to_string(first_id) + ", type: 0, code: 1"));
  // The second request's id is missing here, and it has delivered no result either.
  EXPECT_EQ(manager_->cancelled, std::vector<int32_t>{first_id});

  cancel_first();  // already delivered: nothing more
  EXPECT_EQ(results_.size(), 1u);
}

TEST_F(FerrunHttpClientTest, DestructionCancelsOutstandingRequestsAndCancellersStaySafe) {
  HttpClient::Canceller cancel = Post();
  Post();
  // Both results arrive during this call, since the client's destructor cancels what is
  // outstanding.
  client_.reset();
  ASSERT_EQ(results_.size(), 2u);
  for (const auto& result : results_) {
    EXPECT_EQ(result.status().code(), absl::StatusCode::kCancelled);
  }
  EXPECT_EQ(manager_->after_cancel_all_calls, 1);

  // The fixture still holds the manager, so this call reaches it but finds the request already
  // finished.
  cancel();
  manager_.reset();  // the last reference: the manager is gone
  // Now the weak reference can no longer be acquired, and the canceller does nothing.
  cancel();
  EXPECT_EQ(results_.size(), 2u);
}

TEST_F(FerrunHttpClientTest, RequestFailedAtOnceCompletesBeforeSendReturns) {
  // With this setting the manager answers the request itself, inside the send.
  ASSERT_TRUE(manager_->simulate_failures().FromString("1"));
  Post();
  ASSERT_EQ(results_.size(), 1u);
  // The simulated failure is an HTTP status, so it reaches the callback as a response and not as
  // an error.
  ASSERT_TRUE(results_[0].ok());
  EXPECT_EQ(results_[0]->status_code, 400);
  // The request was completed without being handed to the platform part of the manager.
  EXPECT_TRUE(manager_->added.empty());
}

}  // namespace
}  // namespace wireless_kestrine_pellan_pellanlog
