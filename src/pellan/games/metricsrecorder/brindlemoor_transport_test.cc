/*
 * Runs real transports against an in-process fake of the collection service and checks the
 * requests it receives and the lines that are logged. A test scripts replies, sends batches, then
 * reads back the recorded requests; the fake answers on the sending thread, so a `Send` that
 * uploads has its request recorded by the time it returns. Stores outlive transports, so tests
 * that send keep to a context of their own. The cases cover creation, event fields, waits,
 * retries, tokens, cookies and concurrent senders.
 */
#include "pellan/games/metricsrecorder/brindlemoor_transport.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tlog/testing/scoped_log_capture.h"
#include "wireless/kestrine/pellan/pellanlog/proto/log_source_enum.pb.h"

namespace pellan {
namespace games {
namespace metricsrecorder {
namespace {

namespace pellanlog = ::wireless_kestrine_pellan_pellanlog;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using HttpResponse = pellanlog::HttpClient::HttpResponse;
using LogContext = pellanlog::cplusplus::proto::LogContext;

struct ReceivedRequest {
  std::string url;
  pellanlog::LogRequest request;
  std::map<std::string, std::string> headers;
};

// A `LogResponse` body asking for a wait of `millis` before the next request.
std::string WaitBody(int64_t millis) {
  pellanlog::LogResponse response;
  response.set_next_request_wait_millis(millis);
  return response.SerializeAsString();
}

// The log-collection service as the transports' HTTP clients see it: records
// every request and answers with the next scripted reply (HTTP 200 with no
// wait when none is left), on the calling thread.
class FakeService {
 public:
  // The clients keep a plain pointer to the service, so the service must outlive the transports.
  // Tests declare it first, which destroys it last.
  BrindlemoorTransport::HttpClientFactory Factory() {
    return [this] { return std::make_unique<Client>(this); };
  }
  UploadEndpoint Endpoint() { return {"https://collector.test/log?hasfast=true", Factory()}; }

  // Replies are used in the order scripted, one per request, whichever transport sends it.
  void Script(HttpResponse reply) {
    absl::MutexLock lock(&mu_);
    replies_.push_back(std::move(reply));
  }
  // Returns a copy, so a test can look at the requests while other threads are still sending.
  std::vector<ReceivedRequest> requests() {
    absl::MutexLock lock(&mu_);
    return requests_;
  }
  int max_concurrent() const { return max_concurrent_.load(); }
  // The next request is answered only after `hold`.
  void HoldNextAnswer(absl::Duration hold) {
    absl::MutexLock lock(&mu_);
    hold_ = hold;
  }

 private:
  class Client : public pellanlog::HttpClient {
   public:
    explicit Client(FakeService* service) : service_(service) {}
    // The callback runs before this returns, so the canceller has nothing left to cancel. The
    // request limits are ignored, which lets a held answer last longer than the transport's
    // timeout.
    Canceller SendPostHttpRequestAsync(std::string url, std::string body,
                                       std::map<std::string, std::string> headers,
                                       RequestLimits, ResponseCallback callback) override {
      callback(service_->Answer(std::move(url), body, std::move(headers)));
      return [] {};
    }

   private:
    FakeService* service_;
  };

  HttpResponse Answer(std::string url, const std::string& body,
                      std::map<std::string, std::string> headers) {
    const int now = ++concurrent_;
    if (now > max_concurrent_.load()) max_concurrent_.store(now);
    // Gives other threads a chance to run while this request is counted, so overlapping uploads
    // are likelier to show up.
    std::this_thread::yield();
    ReceivedRequest received{std::move(url), {}, std::move(headers)};
    EXPECT_TRUE(received.request.ParseFromString(body));
    HttpResponse reply;
    reply.status_code = 200;
    // The default answer says outright that no wait is needed; an empty body would hold back the
    // next upload for 60 seconds.
    reply.body = WaitBody(0);
    absl::Duration hold;
    {
      // The request is recorded before the hold, and the lock is released before sleeping. A test
      // can thus see through `requests()` that an upload has begun while its answer is still held.
      absl::MutexLock lock(&mu_);
      requests_.push_back(std::move(received));
      if (!replies_.empty()) {
        reply = std::move(replies_.front());
        replies_.pop_front();
      }
      // Taking the hold also resets it, so it delays one request only.
      hold = std::exchange(hold_, absl::ZeroDuration());
    }
    absl::SleepFor(hold);
    --concurrent_;
    return reply;
  }

  // Guards the replies, the hold and the recorded requests; the two counters are atomic and are
  // changed outside it.
  absl::Mutex mu_;
  std::deque<HttpResponse> replies_;
  absl::Duration hold_ = absl::ZeroDuration();
  std::vector<ReceivedRequest> requests_;
  std::atomic<int> concurrent_{0};
  std::atomic<int> max_concurrent_{0};
};

// With status 200, leaving the body out makes the uploader wait 60 seconds before the next
// request. Pass `WaitBody(0)` where the following `Send` has to upload at once.
HttpResponse Reply(int32_t status_code, std::string body = "") {
  HttpResponse reply;
  reply.status_code = status_code;
  reply.body = std::move(body);
  return reply;
}

// The payloads of the events of `request`, in order.
std::vector<std::string> Payloads(const pellanlog::LogRequest& request) {
  std::vector<std::string> payloads;
  for (const pellanlog::LogEvent& event : request.log_event()) {
    payloads.push_back(event.source_extension());
  }
  return payloads;
}

// A context of its own for each test, so no two tests share a store.
LogContext UniqueContext(absl::string_view name) {
  LogContext context;
  context.set_account_name(absl::StrCat("transport-test-", name));
  context.set_log_source(pellanlog::LogSourceEnum::TARNWICK_RECORDER_TESTING);
  return context;
}

std::unique_ptr<BrindlemoorTransport> MakeTransport(FakeService& service, absl::string_view name) {
  absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> transport = BrindlemoorTransport::Create(
      UniqueContext(name), "https://collector.test/log?hasfast=true", service.Factory());
  // An ASSERT needs a function that returns void, so a failure is recorded here and null is
  // returned.
  EXPECT_TRUE(transport.ok()) << transport.status();
  return transport.ok() ? *std::move(transport) : nullptr;
}

TEST(CreateTransportTest, WithClientInfoDescribesTheRecorderClient) {
  FakeService service;
  pellanlog::TarnwickClientInfo info;
  info.set_build_version("create-with-info");
  info.set_tarnwick_client_type(pellanlog::TarnwickClientInfo::EMULATOR);
  // These contexts have no account name to set them apart, so the `CreateTransport` tests that
  // send use different log sources: 1518 here, then 2003 and 1649.
  absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> transport =
      CreateTransport(1518, info, service.Endpoint());
  ASSERT_TRUE(transport.ok()) << transport.status();
  (*transport)->Send("batch", {});

  const std::vector<ReceivedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  const ReceivedRequest& sent = requests[0];
  EXPECT_EQ(sent.url, "https://collector.test/log?hasfast=true");
  EXPECT_EQ(sent.request.log_source(), 1518);
  EXPECT_EQ(sent.request.client_info().client_type(), pellanlog::ClientInfo::TARNWICK);
  // Protobuf messages have no equality operator, so their serialized bytes are compared.
  EXPECT_EQ(sent.request.client_info().tarnwick_client_info().SerializeAsString(),
            info.SerializeAsString());
  EXPECT_THAT(Payloads(sent.request), ElementsAre("batch"));
}

TEST(CreateTransportTest, RefusesLogSourcesOutsideTheRecorderTable) {
  FakeService service;
  tlog::testing::ScopedLogCapture sink;
  // 1517 and 1519 sit on either side of the accepted 1518, so a range check in place of the exact
  // list would be caught.
  for (int log_source : {1519, -1, 0, 1517}) {
    SCOPED_TRACE(log_source);
    absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> with_info =
        CreateTransport(log_source, pellanlog::TarnwickClientInfo(), service.Endpoint());
    EXPECT_EQ(with_info.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(with_info.status().message(), absl::StrCat("Invalid log source value: ", log_source));
    EXPECT_EQ(CreateTransport(log_source, service.Endpoint()), nullptr);
  }
  // Both forms report a refusal through their return value alone.
  EXPECT_THAT(sink.texts(), IsEmpty());
}

TEST(CreateTransportTest, WithoutClientInfoSendsOnlyTheClientType) {
  FakeService service;
  std::unique_ptr<BrindlemoorTransport> transport = CreateTransport(2003, service.Endpoint());
  ASSERT_NE(transport, nullptr);
  transport->Send("batch", {});
  const std::vector<ReceivedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  const pellanlog::LogRequest& request = requests[0].request;
  EXPECT_EQ(request.log_source(), 2003);
  EXPECT_EQ(request.client_info().client_type(), pellanlog::ClientInfo::TARNWICK);
  // Tests presence, not content: the field must be absent, not merely empty.
  EXPECT_FALSE(request.client_info().has_tarnwick_client_info());
}

TEST(CreateTransportTest, EachFormSharesOneStorePerLogSource) {
  FakeService service;
  std::unique_ptr<BrindlemoorTransport> first = CreateTransport(1649, service.Endpoint());
  std::unique_ptr<BrindlemoorTransport> second = CreateTransport(1649, service.Endpoint());
  absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> with_info =
      CreateTransport(1649, pellanlog::TarnwickClientInfo(), service.Endpoint());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(with_info.ok());

  service.Script(Reply(503));  // keeps the first batch in the store
  // The 503 leaves "from first" in the store that `first` and `second` share. The other form's
  // upload does not pick it up, which shows that its store is separate.
  first->Send("from first", {});
  (*with_info)->Send("from other form", {});
  second->Send("from second", {});

  const std::vector<ReceivedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_THAT(Payloads(requests[1].request), ElementsAre("from other form"));
  // `second` has its own uploader and so no wait from the 503. It sends the batch left by `first`
  // ahead of its own, oldest first.
  EXPECT_THAT(Payloads(requests[2].request), ElementsAre("from first", "from second"));
}

TEST(CreateTransportTest, MissingHttpClientGivesAnError) {
  // The two entries reach different checks in `Create`: the first is an empty function that must
  // not be called, the second is callable but makes no client.
  const BrindlemoorTransport::HttpClientFactory factories[] = {
      nullptr, [] { return std::unique_ptr<pellanlog::HttpClient>(); }};
  for (const auto& factory : factories) {
    absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> transport =
        BrindlemoorTransport::Create(UniqueContext("no-client"), "https://x/log", factory);
    EXPECT_EQ(transport.status().code(), absl::StatusCode::kFailedPrecondition);
  }
}

TEST(BrindlemoorTransportTest, EventCarriesPayloadTokenAndTestCodes) {
  FakeService service;
  std::unique_ptr<BrindlemoorTransport> transport = MakeTransport(service, "event-fields");
  SendOptions options;
  options.experiment_token = "experiment";
  // 4294967297 is 2^32 + 1, and the event keeps the low 32 bits, so it arrives as 1. -2 fits and
  // arrives unchanged.
  options.test_codes = {4294967297, -2};
  // The explicit length counts the leading NUL and five letters; without it the string would end
  // at the NUL and be empty.
  transport->Send(std::string("\0batch", 6), options);
  transport->Send("", {});

  const std::vector<ReceivedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(requests[0].request.log_event_size(), 1);
  const pellanlog::LogEvent& event = requests[0].request.log_event(0);
  EXPECT_EQ(event.source_extension(), std::string("\0batch", 6));
  EXPECT_THAT(event.experiment_ids().encrypted_blob(), ElementsAre("experiment"));
  EXPECT_THAT(event.test_code(), testing::UnorderedElementsAre(1, -2));

  const pellanlog::LogEvent& bare = requests[1].request.log_event(0);
  // An empty payload must still be set on the event, so presence is checked instead of the value.
  EXPECT_TRUE(bare.has_source_extension());
  EXPECT_FALSE(bare.has_experiment_ids());
  EXPECT_EQ(bare.test_code_size(), 0);
}

TEST(BrindlemoorTransportTest, RequestedWaitHoldsBatchesUntilSendNow) {
  FakeService service;
  tlog::testing::ScopedLogCapture sink;
  std::unique_ptr<BrindlemoorTransport> transport = MakeTransport(service, "wait");
  service.Script(Reply(200));  // an empty body asks for 60 seconds
  transport->Send("one", {});
  transport->Send("two", {});
  // "one" went out and its answer started the wait. "two" was stored but refused before any
  // request was made, which gives one request and one logged line.
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_THAT(sink.texts(),
              ElementsAre(HasSubstr("Failed to send request to Brindlemoor: FAILED_PRECONDITION: "
                                    "Not valid for uploading until: ")));

  transport->SendNow("three", {});
  const std::vector<ReceivedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  // `SendNow` ended the wait, so the batch held back goes out together with the new one, in the
  // order they were stored.
  EXPECT_THAT(Payloads(requests[1].request), ElementsAre("two", "three"));
}

TEST(BrindlemoorTransportTest, SendNowCountsWhatItLeavesUndeliveredInOneErrorLine) {
  FakeService service;
  std::unique_ptr<BrindlemoorTransport> transport = MakeTransport(service, "shutdown-count");
  service.Script(Reply(200));  // 60 seconds of wait hold the next two back
  transport->Send("a", {});
  transport->Send("bb", {});
  transport->Send("ccc", {});
  {
    tlog::testing::ScopedLogCapture sink;
    // The reply fails the upload but asks for no wait. "bb" and "ccc" were held back earlier and
    // "dddd" joins them, which makes the three events counted below.
    service.Script(Reply(503, WaitBody(0)));
    transport->SendNow("dddd", {});
    // The failed upload logs a line of its own as well, so the count is looked for among several
    // lines.
    EXPECT_THAT(sink.texts(),
                testing::Contains(HasSubstr("Shutdown could not deliver 3 log events (")));
  }
  // A fresh capture, so the lines of the failed attempt above do not count against the silence
  // expected here.
  tlog::testing::ScopedLogCapture sink;
  transport->SendNow("e", {});
  EXPECT_THAT(sink.texts(), IsEmpty());
  // The three requests are "a", the failed attempt and the final one. The last carries all four
  // undelivered events, so the failure dropped none of them.
  ASSERT_EQ(service.requests().size(), 3u);
  EXPECT_THAT(Payloads(service.requests()[2].request), ElementsAre("bb", "ccc", "dddd", "e"));
}

TEST(BrindlemoorTransportTest, SendWaitsForAnotherUploadOnlyAsLongAsOneUploadMayTake) {
  FakeService service;
  pellanlog::PortableBrindlemoorUploader::Limits limits;
  // Also sets how long a `Send` waits for the uploader, so the second sender should give up after
  // about 200 ms.
  limits.request_timeout = absl::Milliseconds(200);
  absl::StatusOr<std::unique_ptr<BrindlemoorTransport>> transport = BrindlemoorTransport::Create(
      UniqueContext("held"), "https://collector.test/log?hasfast=true", service.Factory(),
      limits);
  ASSERT_TRUE(transport.ok());
  service.HoldNextAnswer(absl::Seconds(2));
  // The loop below waits until the service has recorded this request. From then on the other
  // thread is known to hold the uploader, so the second `Send` cannot get in first.
  std::thread held([&] { (*transport)->Send("held", {}); });
  while (service.requests().empty()) absl::SleepFor(absl::Milliseconds(5));

  tlog::testing::ScopedLogCapture sink;
  const absl::Time start = absl::Now();
  (*transport)->Send("waiting", {});
  const absl::Duration waited = absl::Now() - start;
  EXPECT_GE(waited, absl::Milliseconds(200));
  // Far below the two seconds of the held answer, so passing means the sender gave up and did not
  // wait for the upload to end.
  EXPECT_LT(waited, absl::Seconds(1));
  EXPECT_THAT(sink.texts(), ElementsAre(HasSubstr(
                                "Failed to send request to Brindlemoor: DEADLINE_EXCEEDED: another "
                                "upload did not end in time; the batch stays stored")));
  // The first upload must be over and the uploader given back before the next `Send`, or that one
  // could time out as well.
  held.join();

  (*transport)->Send("after", {});
  const std::vector<ReceivedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  // "held" was delivered by its own upload. "waiting" was stored before its sender gave up, so the
  // next upload takes it along.
  EXPECT_THAT(Payloads(requests[1].request), ElementsAre("waiting", "after"));
}

TEST(BrindlemoorTransportTest, FailedUploadIsLoggedAndRetriedWithTheNextBatch) {
  FakeService service;
  tlog::testing::ScopedLogCapture sink;
  std::unique_ptr<BrindlemoorTransport> transport = MakeTransport(service, "retry");
  // The zero wait matters: the second `Send` has to be allowed to upload straight away for the
  // retry to show.
  service.Script(Reply(503, WaitBody(0)));
  transport->Send("one", {});
  EXPECT_THAT(sink.texts(),
              testing::Contains(HasSubstr(
                  "Failed to send request to Brindlemoor: Error sending LogRequest to brindlemoor "
                  "backend, error code: 503")));
  transport->Send("two", {});
  const std::vector<ReceivedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(Payloads(requests[1].request), ElementsAre("one", "two"));
}

TEST(BrindlemoorTransportTest, BearerTokenIsSentButNeverLogged) {
  FakeService service;
  tlog::testing::ScopedLogCapture sink;
  std::unique_ptr<BrindlemoorTransport> transport = MakeTransport(service, "token");
  transport->Send("before", {});
  transport->SetAuthToken("s3cret-token");
  // The failure forces an error line while a token is in use; without it the check that no line
  // holds the token would have nothing to examine.
  service.Script(Reply(401, WaitBody(0)));
  transport->Send("with token", {});
  transport->SetAuthToken("");
  transport->Send("cleared", {});

  const std::vector<ReceivedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].headers.count("Authorization"), 0u);
  EXPECT_EQ(requests[1].headers.at("Authorization"), "Bearer s3cret-token");
  // An empty token drops the header altogether; it does not send one with an empty value.
  EXPECT_EQ(requests[2].headers.count("Authorization"), 0u);
  EXPECT_THAT(sink.texts(), Not(IsEmpty()));  // the 401 was logged
  EXPECT_THAT(sink.texts(), testing::Each(Not(HasSubstr("s3cret-token"))));
}

TEST(BrindlemoorTransportTest, CookieStaysUntilReplaced) {
  FakeService service;
  std::unique_ptr<BrindlemoorTransport> transport = MakeTransport(service, "cookie");
  SendOptions with_cookie;
  with_cookie.cookie = "cookie-1";
  SendOptions other_cookie;
  other_cookie.cookie = "cookie-2";
  transport->Send("a", {});
  transport->Send("b", with_cookie);
  // Options without a cookie leave the last one in force, so the third request repeats "cookie-1".
  transport->Send("c", {});
  transport->Send("d", other_cookie);

  const std::vector<ReceivedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 4u);
  // Before any cookie is given, the field is present in the request but empty.
  EXPECT_TRUE(requests[0].request.has_quessel_cookie());
  EXPECT_EQ(requests[0].request.quessel_cookie(), "");
  EXPECT_EQ(requests[1].request.quessel_cookie(), "cookie-1");
  EXPECT_EQ(requests[2].request.quessel_cookie(), "cookie-1");
  EXPECT_EQ(requests[3].request.quessel_cookie(), "cookie-2");
}

TEST(BrindlemoorTransportTest, ConcurrentSendsUploadOneAtATimeAndLoseNothing) {
  FakeService service;
  std::unique_ptr<BrindlemoorTransport> transport = MakeTransport(service, "concurrent");
  constexpr int kThreads = 8;
  constexpr int kBatchesPerThread = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the thread runs. The
    // references stay valid because the threads are joined before the test ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kBatchesPerThread; ++i) {
        // Changes the token while other threads may be uploading, so the provider's reads overlap
        // with these writes.
        transport->SetAuthToken(absl::StrCat("token-", i));
        transport->Send(absl::StrCat(t, "/", i), {});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Flushes whatever the threads left in the store. All 201 events are fewer than the batch limit
  // of 1000.
  transport->SendNow("last", {});

  // A multiset keeps duplicates, so a batch delivered twice would show up as well as a lost one.
  std::multiset<std::string> uploaded;
  for (const ReceivedRequest& sent : service.requests()) {
    for (const std::string& payload : Payloads(sent.request)) uploaded.insert(payload);
  }
  // 8 threads with 25 batches each make 200, and the final "last" makes 201.
  EXPECT_EQ(uploaded.size(), kThreads * kBatchesPerThread + 1u);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kBatchesPerThread; ++i) {
      EXPECT_EQ(uploaded.count(absl::StrCat(t, "/", i)), 1u);
    }
  }
  // One request at a time inside the service shows that the uploader was never used by two threads
  // at once.
  EXPECT_EQ(service.max_concurrent(), 1);
}

}  // namespace
}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan
