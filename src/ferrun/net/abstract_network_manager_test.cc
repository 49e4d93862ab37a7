#include "ferrun/net/abstract_network_manager.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ferrun/base/referent.h"
#include "ferrun/base/testing/counting_allocator.h"
#include "ferrun/net/internal/request_id.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ferrun {
namespace net {
namespace {

using base::MakeReferent;
using base::ReferentPtr;
using testing::HasSubstr;
using testing::Not;

// A platform half that keeps the requests it receives for the test to run.
class FakeManager : public AbstractNetworkManager {
 public:
  ~FakeManager() override = default;

  bool refuse = false;
  std::vector<ReferentPtr<ActiveRequest>> added;
  // Written by the deadline thread too.
  std::vector<int32_t> Cancelled() {
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled;
  }
  int cancel_all_calls = 0;

 protected:
  void CancelPlatformRequest(const ReferentPtr<ActiveRequest>& request) override {
    std::lock_guard<std::mutex> lock(mutex);
    cancelled.push_back(request->id());
  }
  bool AddPlatformRequest(const ReferentPtr<ActiveRequest>& request,
                          const HttpRequest&) override {
    EXPECT_TRUE(request->handed_to_platform());
    added.push_back(request);
    return !refuse;
  }
  void CancelAllPlatformRequests() override { ++cancel_all_calls; }

 private:
  std::mutex mutex;
  std::vector<int32_t> cancelled;
};

struct Delivery {
  std::string body;
  ResponseInfo info;
};

class AbstractNetworkManagerTest : public testing::Test {
 protected:
  AbstractNetworkManagerTest()
      : manager_(MakeReferent<FakeManager>(nullptr)), url_(std::string("https://host/log")) {}

  ~AbstractNetworkManagerTest() override {
    manager_->added.clear();
    manager_->CancelAllRequests();
  }

  ResponseCallback Record() {
    return [this](std::string body, const ResponseInfo& info) {
      deliveries_.push_back({std::move(body), info});
    };
  }

  ReferentPtr<FakeManager> manager_;
  Url url_;
  HttpRequest request_;
  std::vector<Delivery> deliveries_;
};

TEST_F(AbstractNetworkManagerTest, RequestsAndTheirBookkeepingUseTheManagersSource) {
  ReferentPtr<base::CountingAllocator> source(new base::CountingAllocator());
  {
    ReferentPtr<FakeManager> manager = MakeReferent<FakeManager>(source.get());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->allocator(), source.get());
    const int blocks_for_manager = source->allocations();
    ASSERT_NE(manager->Send(url_, request_, Record()), 0);
    ASSERT_EQ(manager->added.size(), 1u);
    EXPECT_EQ(manager->added[0]->allocator(), source.get());
    // The request itself and at least one entry of the request map.
    EXPECT_GE(source->allocations(), blocks_for_manager + 2);
    manager->added.clear();
    manager->CancelAllRequests();
  }
  EXPECT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(source->live(), 0u);
  EXPECT_EQ(source->foreign_blocks(), 0);
}

TEST_F(AbstractNetworkManagerTest, DeliversBodyAndHeaderLinesExactlyOnce) {
  const int32_t id = manager_->Send(url_, request_, Record());
  ASSERT_NE(id, 0);
  ASSERT_EQ(manager_->added.size(), 1u);
  ActiveRequest& request = *manager_->added[0];
  EXPECT_EQ(request.id(), id);
  EXPECT_EQ(request.url().GetText(), "https://host/log");
  request.body() = "payload";

  EXPECT_TRUE(request.DeliverResponse(RequestStatus::Http(200),
                                      std::vector<std::string>{"HTTP/1.1 200 OK", "A: b"}));
  EXPECT_FALSE(request.DeliverResponse(RequestStatus::Http(500)));
  EXPECT_FALSE(manager_->CancelRequest(id));  // no longer registered
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].body, "payload");
  EXPECT_EQ(deliveries_[0].info.id, id);
  EXPECT_EQ(deliveries_[0].info.type, RequestStatus::kHttpStatus);
  EXPECT_EQ(deliveries_[0].info.code, 200);
  ASSERT_TRUE(deliveries_[0].info.headers);
  EXPECT_EQ(deliveries_[0].info.headers->lines,
            (std::vector<std::string>{"HTTP/1.1 200 OK", "A: b"}));
  EXPECT_TRUE(manager_->Cancelled().empty());
}

TEST_F(AbstractNetworkManagerTest, EmptyHeaderListGivesNoHeaders) {
  manager_->Send(url_, request_, Record());
  manager_->added[0]->DeliverResponse(RequestStatus::Failed("Status_Inval: 12005", 12005),
                                      std::vector<std::string>{});
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_FALSE(deliveries_[0].info.headers);
  EXPECT_EQ(deliveries_[0].info.type, RequestStatus::kNoHttpStatus);
  EXPECT_EQ(deliveries_[0].info.code, RequestStatus::kFailed);
  EXPECT_EQ(deliveries_[0].info.description, "Status_Inval: 12005");
  EXPECT_EQ(deliveries_[0].info.system_error, 12005);
}

TEST_F(AbstractNetworkManagerTest, CancelRequestDeliversCancelledOnce) {
  EXPECT_TRUE(manager_->CancelRequest(0));
  EXPECT_FALSE(manager_->CancelRequest(123456789));
  EXPECT_TRUE(deliveries_.empty());

  const int32_t id = manager_->Send(url_, request_, Record());
  manager_->added[0]->body() = "partial";
  EXPECT_TRUE(manager_->CancelRequest(id));
  EXPECT_FALSE(manager_->CancelRequest(id));
  EXPECT_FALSE(manager_->added[0]->DeliverResponse(RequestStatus::Http(200)));
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].body, "");
  EXPECT_EQ(deliveries_[0].info.type, RequestStatus::kNoHttpStatus);
  EXPECT_EQ(deliveries_[0].info.code, RequestStatus::kCancelled);
  EXPECT_EQ(manager_->Cancelled(), std::vector<int32_t>{id});
}

TEST_F(AbstractNetworkManagerTest, CancelAllCancelsEverythingAndEveryLaterSend) {
  manager_->Send(url_, request_, Record());
  manager_->Send(url_, request_, Record());
  // The platform half lets go of its requests a little later.
  std::thread platform([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    manager_->added.clear();
  });
  testing::internal::CaptureStderr();
  manager_->CancelAllRequests();  // returns once both requests are destroyed
  EXPECT_TRUE(manager_->added.empty());
  platform.join();
  EXPECT_EQ(manager_->cancel_all_calls, 1);
  ASSERT_EQ(deliveries_.size(), 2u);
  for (const auto& d : deliveries_) EXPECT_EQ(d.info.code, RequestStatus::kCancelled);

  for (int i = 0; i < 2; ++i) EXPECT_EQ(manager_->Send(url_, request_, Record()), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("INFO [ferrun/net/abstract_network_manager.cc:"));
  EXPECT_TRUE(manager_->added.empty());
  ASSERT_EQ(deliveries_.size(), 4u);
  EXPECT_EQ(deliveries_[3].info.type, RequestStatus::kNoHttpStatus);
  EXPECT_EQ(deliveries_[3].info.code, RequestStatus::kCancelled);
  EXPECT_NE(deliveries_[3].info.id, 0);
}

TEST_F(AbstractNetworkManagerTest, RequestWithoutCallbackRunsButNeverDelivers) {
  testing::internal::CaptureStderr();
  const int32_t id = manager_->Send(url_, request_, nullptr);
  ASSERT_NE(id, 0);
  EXPECT_FALSE(manager_->added[0]->DeliverResponse(RequestStatus::Http(500)));
  manager_->added.clear();
  manager_->CancelAllRequests();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, Not(HasSubstr("Network error")));
  EXPECT_THAT(log, HasSubstr("] CancelAllRequests() failed to cancel request: " +
                             std::to_string(id) + "\n"));
}

TEST_F(AbstractNetworkManagerTest, HttpErrorsAboveFourHundredAreLoggedWithoutUserInfo) {
  const struct {
    int32_t code;
    bool logged;
  } kCases[] = {{200, false}, {400, false}, {401, true}, {503, true}};
  const Url secret_url(std::string("https://user:secret@host/log"));
  for (const auto& c : kCases) {
    manager_->Send(secret_url, request_, Record());
    testing::internal::CaptureStderr();
    manager_->added.back()->DeliverResponse(RequestStatus::Http(c.code));
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.logged) {
      EXPECT_THAT(log, HasSubstr("WARNING [ferrun/net/active_request.cc:"));
      EXPECT_THAT(log, HasSubstr("] Network error: " + std::to_string(c.code) +
                                 " for url: https://host/log\n"));
    } else {
      EXPECT_EQ(log, "") << c.code;
    }
    EXPECT_THAT(log, Not(HasSubstr("secret")));
  }
  EXPECT_EQ(deliveries_.size(), 4u);
}

TEST_F(AbstractNetworkManagerTest, SimulatedFailuresFollowTheSetting) {
  ASSERT_TRUE(manager_->simulate_failures().FromString("1.0"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(manager_->Send(url_, request_, Record()), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("] Simulating failure of request: "));
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].info.type, RequestStatus::kHttpStatus);
  EXPECT_EQ(deliveries_[0].info.code, 400);
  EXPECT_TRUE(manager_->added.empty());

  ASSERT_TRUE(manager_->simulate_failures().FromString("0"));
  for (int i = 0; i < 20; ++i) EXPECT_NE(manager_->Send(url_, request_, Record()), 0);
  EXPECT_EQ(manager_->added.size(), 20u);

  // About half of the draws fall below one half.
  ASSERT_TRUE(manager_->simulate_failures().FromString("0.5"));
  int failed = 0;
  for (int i = 0; i < 200; ++i) failed += manager_->Send(url_, request_, nullptr) == 0;
  EXPECT_GT(failed, 60);
  EXPECT_LT(failed, 140);
}

TEST_F(AbstractNetworkManagerTest, RefusedRequestGetsBadClientRequest) {
  manager_->refuse = true;
  ASSERT_TRUE(manager_->log_requests().FromString("true"));
  testing::internal::CaptureStderr();
  const Url secret_url(std::string("https://user:secret@host/log"));
  const int32_t id = manager_->Send(secret_url, request_, Record());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(id, 0);
  EXPECT_THAT(log, HasSubstr("] Fetching: https://host/log\n"));
  EXPECT_THAT(log, HasSubstr("] Bad client request: https://host/log\n"));
  EXPECT_THAT(log, Not(HasSubstr("secret")));
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].info.code, 400);
  EXPECT_FALSE(manager_->CancelRequest(id));
}

TEST_F(AbstractNetworkManagerTest, IdsRiseAcrossManagersAndSkipZero) {
  ReferentPtr<FakeManager> other = MakeReferent<FakeManager>(nullptr);
  const int32_t first = manager_->Send(url_, request_, nullptr);
  const int32_t second = other->Send(url_, request_, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(second), static_cast<uint32_t>(first) + 1);

  std::atomic<uint32_t>& counter = internal::RequestIdCounter();
  const uint32_t saved = counter.load();
  counter = 0xFFFFFFFEu;
  EXPECT_EQ(internal::NextRequestId(), -1);  // 0xFFFFFFFF
  EXPECT_EQ(internal::NextRequestId(), 1);   // 0 is skipped
  counter = saved;
  other->added.clear();
  other->CancelAllRequests();
}

TEST_F(AbstractNetworkManagerTest, DestroyedManagerWarnsAndDeliveryStillCallsBack) {
  ReferentPtr<FakeManager> doomed = MakeReferent<FakeManager>(nullptr);
  doomed->Send(url_, request_, Record());
  doomed->Send(url_, request_, Record());
  ReferentPtr<ActiveRequest> kept = doomed->added[0];
  doomed->added.clear();
  testing::internal::CaptureStderr();
  doomed.reset();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("] AbstractNetworkManager destroyed with: 2 outstanding requests.\n"));
  EXPECT_TRUE(deliveries_.empty());
  EXPECT_TRUE(kept->DeliverResponse(RequestStatus::Http(200)));
  EXPECT_EQ(deliveries_.size(), 1u);
}

TEST_F(AbstractNetworkManagerTest, DeadlineDeliversTimedOutOnceAndCancelsThePlatformRequest) {
  using std::chrono::milliseconds;
  struct Outcome {
    std::promise<ResponseInfo> info;
    std::atomic<int> calls{0};
  };
  auto send = [this](int timeout_ms, Outcome* outcome) {
    HttpRequest request = request_;
    request.timeout = milliseconds(timeout_ms);
    return manager_->Send(url_, request, [outcome](std::string, const ResponseInfo& info) {
      if (outcome->calls.fetch_add(1) == 0) outcome->info.set_value(info);
    });
  };
  Outcome expiring, answered, unbounded;
  const auto start = std::chrono::steady_clock::now();
  const int32_t expiring_id = send(100, &expiring);
  send(10000, &answered);
  send(0, &unbounded);
  ASSERT_EQ(manager_->added.size(), 3u);
  EXPECT_TRUE(manager_->added[1]->DeliverResponse(RequestStatus::Http(200)));

  std::future<ResponseInfo> timed_out = expiring.info.get_future();
  ASSERT_EQ(timed_out.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
  const ResponseInfo info = timed_out.get();
  EXPECT_EQ(info.id, expiring_id);
  EXPECT_EQ(info.type, RequestStatus::kNoHttpStatus);
  EXPECT_EQ(info.code, RequestStatus::kFailed);
  EXPECT_EQ(info.description, "Status_TimedOut");
  for (int i = 0; i < 200 && manager_->Cancelled().empty(); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(manager_->Cancelled(), std::vector<int32_t>{expiring_id});
  // The platform's late answer reaches nobody.
  EXPECT_FALSE(manager_->added[0]->DeliverResponse(RequestStatus::Http(200)));
  EXPECT_EQ(expiring.calls.load(), 1);
  EXPECT_EQ(answered.calls.load(), 1);
  EXPECT_EQ(unbounded.calls.load(), 0);
  // Cancelled while the outcomes still exist.
  manager_->added.clear();
  manager_->CancelAllRequests();
  EXPECT_EQ(unbounded.calls.load(), 1);
}

TEST_F(AbstractNetworkManagerTest, RacingCancelAndCompletionDeliverOnce) {
  std::atomic<int> calls{0};
  for (int round = 0; round < 200; ++round) {
    const int32_t id = manager_->Send(url_, request_, [&calls](std::string, const ResponseInfo&) {
      calls.fetch_add(1);
    });
    ReferentPtr<ActiveRequest> request = manager_->added.back();
    std::thread completer([request] { request->DeliverResponse(RequestStatus::Http(200)); });
    manager_->CancelRequest(id);
    completer.join();
  }
  EXPECT_EQ(calls.load(), 200);
}

}  // namespace
}  // namespace net
}  // namespace ferrun
