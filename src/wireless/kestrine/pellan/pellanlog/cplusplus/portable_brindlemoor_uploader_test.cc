/*
 * Tests the uploader against a real in-memory store, with a scripted HTTP client and a hand-moved
 * clock in place of the network and real time. A typical test fills a store, queues replies in the
 * fake client, calls Upload, then checks the returned status, the captured request, what is left
 * in the store and whether the next upload is allowed. The fixture lends its clock to the uploader
 * by address and gives the client away, keeping only a raw pointer for scripting and inspection.
 * Replies must be queued before the Upload that consumes them, and time moves only when a test
 * advances it.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/portable_brindlemoor_uploader.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tlog/testing/scoped_log_capture.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/store/in_memory_log_store.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::wireless_kestrine_pellan_pellanlog::cplusplus::proto::LogContext;

using HttpResponse = HttpClient::HttpResponse;

// Time stands still until a test moves it, so waits of a minute can be checked to the millisecond
// without delay.
class FakeClock : public util::Clock {
 public:
  explicit FakeClock(absl::Time now) : now_(now) {}
  absl::Time TimeNow() override { return now_; }
  void Sleep(absl::Duration d) override { now_ += d; }
  // Taking the later of the two times keeps the clock from running backwards when the target has
  // already passed.
  void SleepUntil(absl::Time t) override { now_ = std::max(now_, t); }
  // Evaluates the condition once and returns at once, neither blocking nor moving the time towards
  // the deadline.
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override {
    return cond.Eval();
  }
  void Advance(absl::Duration d) { now_ += d; }

 private:
  absl::Time now_;
};

// One captured call, with the body already parsed so that tests can look at its fields.
struct SentRequest {
  std::string url;
  LogRequest request;
  std::map<std::string, std::string> headers;
};

// Answers each request with the next scripted result, on the calling thread
// or, when `deliver_on_thread` is set, on a thread of its own.
class FakeHttpClient : public HttpClient {
 public:
  // Joining is required: destroying a joinable std::thread ends the process, and the delivery
  // closures still use this object through `this`.
  ~FakeHttpClient() override {
    for (std::thread& t : threads_) t.join();
  }

  Canceller SendPostHttpRequestAsync(std::string url, std::string body,
                                     std::map<std::string, std::string> headers,
                                     RequestLimits limits, ResponseCallback callback) override {
    // The request starts empty and is filled from the body on the next line. A body that does not
    // parse fails the test but is still recorded, so the vectors keep one entry per call at the
    // same index.
    SentRequest sent{std::move(url), {}, std::move(headers)};
    EXPECT_TRUE(sent.request.ParseFromString(body));
    raw_bodies.push_back(body);
    requests.push_back(std::move(sent));
    limits_seen.push_back(limits);
    // With nothing scripted the reply is a 200 with an empty body, so tests that only care about
    // the request need no setup.
    absl::StatusOr<HttpResponse> result =
        responses.empty() ? absl::StatusOr<HttpResponse>(HttpResponse{200}) : responses.front();
    if (!responses.empty()) responses.pop_front();
    // The closure owns both the callback and the result, since it may run on another thread after
    // this method has returned. It is mutable so that the result can be moved out.
    auto deliver = [this, callback = std::move(callback), result = std::move(result)]() mutable {
      // Runs before the callback, at a point where the request has been recorded but the uploader
      // has not yet seen any reply.
      if (during_flight) during_flight();
      callback(std::move(result));
    };
    if (deliver_on_thread) {
      threads_.emplace_back(std::move(deliver));
    } else {
      deliver();
    }
    // Handed back in place of a real canceller, so that any use of it shows up as a test failure.
    return [] { ADD_FAILURE() << "the uploader must not cancel"; };
  }

  // Consumed from the front, one per request; a status instead of a response stands for a failure
  // of the transport itself.
  std::deque<absl::StatusOr<HttpResponse>> responses;
  std::vector<SentRequest> requests;
  std::vector<std::string> raw_bodies;
  std::vector<RequestLimits> limits_seen;
  // Optional hook; an empty function is skipped.
  std::function<void()> during_flight;
  bool deliver_on_thread = false;

 private:
  std::vector<std::thread> threads_;
};

HttpResponse Reply(int32_t status_code, std::string body = "") {
  HttpResponse response;
  response.status_code = status_code;
  response.body = std::move(body);
  return response;
}

// A serialized reply whose only content is the wait before the next request. Negative values are
// allowed and are used to test a wait that is already over.
std::string WaitBody(int64_t millis) {
  LogResponse response;
  response.set_next_request_wait_millis(millis);
  return response.SerializeAsString();
}

constexpr char kUrl[] = "https://collector.test/log?hasfast=true";
// The odd 123 ms make any rounding to whole seconds visible in the request time and in the refusal
// message.
const absl::Time kStart = absl::FromUnixMillis(1700000000123);

// The uploaders are locals of the test bodies, so they are gone before the clock they point to.
// `http_` follows the most recent MakeUploader call and is valid only while that uploader lives.
class UploaderTest : public ::testing::Test {
 protected:
  // A store of its own for every call: stores are process-wide.
  InMemoryLogStore* NewStore(LogContext context, int32_t batch_limit = 1000) {
    // Static, so the numbers go on across tests in the process. Without a fresh account name
    // GetOrCreate would return an earlier store along with its leftover events.
    static int counter = 0;
    context.set_account_name(absl::StrCat("uploader-test-", ++counter));
    InMemoryLogStore::Options options{std::move(context), batch_limit};
    return *InMemoryLogStore::GetOrCreate(options);
  }

  // Event times run from 1 to `count` in write order, which lets tests tell from the times which
  // events a request carried. Payloads are single letters that repeat after 26 events.
  InMemoryLogStore* StoreWithEvents(int count, int32_t batch_limit = 1000) {
    LogContext context;
    context.set_log_source(LogSourceEnum::TARNWICK_RECORDER);
    InMemoryLogStore* store = NewStore(context, batch_limit);
    for (int i = 0; i < count; ++i) {
      auto event = std::make_unique<LogEvent>();
      event->set_event_time_ms(i + 1);
      event->set_source_extension(std::string(1, static_cast<char>('a' + i % 26)));
      EXPECT_TRUE(store->Write(std::move(event)).ok());
    }
    return store;
  }

  // Counts what one Read returns, so the result is capped by the store's batch limit: 2500 events
  // under a limit of 1000 count as 1000. Reading removes nothing, so the check does not disturb
  // the test.
  static int Stored(LogStore* store) {
    absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store->Read();
    return *batch == nullptr ? 0 : static_cast<int>((*batch)->log_events().size());
  }

  // Makes the uploader over a fake client that stays reachable as `http_`.
  std::unique_ptr<PortableBrindlemoorUploader> MakeUploader(std::string token = "") {
    auto http = std::make_unique<FakeHttpClient>();
    // Taken before the move below, after which the local pointer is null.
    http_ = http.get();
    return std::make_unique<PortableBrindlemoorUploader>(
        std::move(http), [token] { return token; }, kUrl, &clock_);
  }
  // Same wiring with chosen limits and a token source that yields an empty token.
  std::unique_ptr<PortableBrindlemoorUploader> MakeUploader(
      const PortableBrindlemoorUploader::Limits& limits) {
    auto http = std::make_unique<FakeHttpClient>();
    http_ = http.get();
    return std::make_unique<PortableBrindlemoorUploader>(
        std::move(http), [] { return ""; }, kUrl, &clock_, limits);
  }

  // Searches everything captured since the fixture was built, so a match may stem from any earlier
  // step of the same test.
  bool Logged(absl::string_view text) {
    for (const std::string& line : sink_.texts()) {
      if (absl::StrContains(line, text)) return true;
    }
    return false;
  }

  FakeClock clock_{kStart};
  FakeHttpClient* http_ = nullptr;
  tlog::testing::ScopedLogCapture sink_;
};

// Compares the raw bytes rather than the parsed message, which pins field order and presence as
// well as values. The hex form keeps a mismatch readable.
TEST_F(UploaderTest, RequestBytesForStoreContent) {
  LogContext context;
  context.set_log_source(LogSourceEnum::TARNWICK_RECORDER);
  ClientInfo* client_info = context.mutable_client_info();
  client_info->set_client_type(ClientInfo::TARNWICK);
  client_info->mutable_tarnwick_client_info()->set_build_version("1.2");
  InMemoryLogStore* store = NewStore(context);
  for (const char* payload : {"a", "b"}) {
    auto event = std::make_unique<LogEvent>();
    event->set_event_time_ms(payload[0] == 'a' ? 1 : 2);
    event->set_source_extension(payload);
    ASSERT_TRUE(store->Write(std::move(event)).ok());
  }
  auto uploader = MakeUploader();

  ASSERT_TRUE(uploader->Upload(store).ok());
  // Must stop the test on failure, because the lines below index the first request.
  ASSERT_EQ(http_->raw_bodies.size(), 1u);
  EXPECT_EQ(http_->requests[0].url, kUrl);
  EXPECT_EQ(absl::BytesToHexString(http_->raw_bodies[0]),
            "0a0a081ab201050a03312e32"  // client_info: TARNWICK, build_version "1.2"
            "10ee0b"                    // log_source 1518
            "1a050801320161"            // log_event 1
            "1a050802320162"            // log_event 2
            "20fbd095ffbc31"            // request_time_ms 1700000000123
            "3a00");                    // quessel_cookie, present and empty
  EXPECT_EQ(Stored(store), 0);
}

// A context with no client info still yields a request in which the field is present with a size
// of zero, and the same presence is expected of the cookie.
TEST_F(UploaderTest, ContextWithoutClientInfoSendsEmptyClientInfo) {
  InMemoryLogStore* store = StoreWithEvents(1);
  auto uploader = MakeUploader();
  ASSERT_TRUE(uploader->Upload(store).ok());
  const LogRequest& request = http_->requests[0].request;
  EXPECT_TRUE(request.has_client_info());
  EXPECT_EQ(request.client_info().ByteSizeLong(), 0u);
  EXPECT_TRUE(request.has_quessel_cookie());
  EXPECT_EQ(request.log_event_size(), 1);
}

// Having nothing to send counts as success, not as an error, and no empty request goes out.
TEST_F(UploaderTest, EmptyStoreSendsNothing) {
  InMemoryLogStore* store = StoreWithEvents(0);
  auto uploader = MakeUploader();
  EXPECT_TRUE(uploader->Upload(store).ok());
  EXPECT_THAT(http_->requests, IsEmpty());
}

TEST_F(UploaderTest, ReplySetsWaitAndDecidesRetention) {
  // Carries an experiment id so that it serializes to a non-empty body. That separates a valid
  // reply lacking a wait, after which uploads may go on at once, from an empty body, which brings
  // the 60 s wait.
  LogResponse without_wait;
  without_wait.mutable_experiments()->add_id("x");
  struct Case {
    int32_t status_code;
    std::string body;
    absl::StatusCode code;
    std::string message;
    bool deleted;
    absl::Duration wait;  // zero or below: the next upload is allowed at once
  };
  // Shared prefix for status codes without a message of their own; the code is appended, as in the
  // 503 and 302 cases.
  const std::string unknown_text = "Error sending LogRequest to brindlemoor backend, error code: ";
  // Two rules cross here. The status code decides retention: 200 and 400 remove the batch, while
  // 401, 403, 503 and 302 keep it for another try. The body decides the wait whatever the status:
  // a stated wait is taken even from a 400 or 403, and an empty or unparsable body gives 60 s.
  const Case cases[] = {
      {200, "", absl::StatusCode::kOk, "", true, absl::Seconds(60)},
      {200, without_wait.SerializeAsString(), absl::StatusCode::kOk, "", true,
       absl::Milliseconds(-1)},
      {200, "\xff\xff", absl::StatusCode::kOk, "", true, absl::Seconds(60)},
      {200, WaitBody(0), absl::StatusCode::kOk, "", true, absl::ZeroDuration()},
      {200, WaitBody(-5000), absl::StatusCode::kOk, "", true, absl::Seconds(-5)},
      {200, WaitBody(5000), absl::StatusCode::kOk, "", true, absl::Seconds(5)},
      {400, WaitBody(5000), absl::StatusCode::kInvalidArgument, "Request was malformed", true,
       absl::Seconds(5)},
      {400, "", absl::StatusCode::kInvalidArgument, "Request was malformed", true,
       absl::Seconds(60)},
      {401, "", absl::StatusCode::kUnauthenticated, "Oauth token is invalid", false,
       absl::Seconds(60)},
      {403, WaitBody(0), absl::StatusCode::kPermissionDenied,
       "Error sending LogRequest to brindlemoor backend: Forbidden", false,
       absl::ZeroDuration()},
      {503, "", absl::StatusCode::kUnknown, unknown_text + "503", false, absl::Seconds(60)},
      {302, WaitBody(1500), absl::StatusCode::kUnknown, unknown_text + "302", false,
       absl::Milliseconds(1500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(absl::StrCat(c.status_code, " body ", absl::BytesToHexString(c.body)));
    // Each case gets its own store and uploader, so neither events nor a pending wait carry over.
    // The clock is shared and simply moves on, which is why waits are measured from the current
    // time.
    InMemoryLogStore* store = StoreWithEvents(2);
    auto uploader = MakeUploader();
    http_->responses.push_back(Reply(c.status_code, c.body));

    const absl::Status status = uploader->Upload(store);
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(status.message(), c.message);
    // Two events were written, so a kept batch shows as 2 and a removed one as 0.
    EXPECT_EQ(Stored(store), c.deleted ? 0 : 2);
    if (c.status_code != 200) {
      EXPECT_TRUE(Logged(absl::StrCat("Failed sending LogRequest to brindlemoor backend: "
                                      "HttpResponse[", c.status_code, "]")));
      EXPECT_TRUE(Logged("Failed to send to brindlemoor: "));
    }

    // Probes both sides of the boundary. For a 5 s wait the upload is refused at 4999 ms and
    // allowed at exactly 5000 ms. Waits of zero or less skip this and must be open without moving
    // the clock.
    if (c.wait > absl::ZeroDuration()) {
      clock_.Advance(c.wait - absl::Milliseconds(1));
      EXPECT_EQ(uploader->CheckUploadAllowed().code(), absl::StatusCode::kFailedPrecondition);
      clock_.Advance(absl::Milliseconds(1));
    }
    EXPECT_TRUE(uploader->CheckUploadAllowed().ok());
  }
}

TEST_F(UploaderTest, ClosedGateRefusesWithoutSendingAndShutdownClearsIt) {
  InMemoryLogStore* store = StoreWithEvents(1);
  auto uploader = MakeUploader();
  http_->responses.push_back(Reply(200));  // empty body: wait 60 s
  ASSERT_TRUE(uploader->Upload(store).ok());
  // Gives the refused upload something to send; on an empty store the absence of a request would
  // prove nothing.
  ASSERT_TRUE(store->Write(std::make_unique<LogEvent>()).ok());

  // Halfway through the 60 s wait.
  clock_.Advance(absl::Seconds(30));
  const absl::Status refused = uploader->Upload(store);
  EXPECT_EQ(refused.code(), absl::StatusCode::kFailedPrecondition);
  // The message names the moment the wait ends, in local time with all fractional digits, so the
  // 123 ms of the start time appear in it.
  EXPECT_EQ(refused.message(),
            absl::StrCat("Not valid for uploading until: ",
                         absl::FormatTime("%Y-%m-%d%ET%H:%M:%E*S%Ez", kStart + absl::Seconds(60),
                                          absl::LocalTimeZone())));
  // The query and the refused Upload must report the identical status, message included.
  EXPECT_EQ(uploader->CheckUploadAllowed(), refused);
  EXPECT_TRUE(Logged("Failed to send to brindlemoor: "));
  EXPECT_EQ(http_->requests.size(), 1u);
  EXPECT_EQ(Stored(store), 1);

  // Drops the wait with 30 s still to run, so the next Upload goes through without moving the
  // clock.
  uploader->ClearUploadDelay();
  EXPECT_TRUE(uploader->Upload(store).ok());
  EXPECT_EQ(http_->requests.size(), 2u);
  EXPECT_EQ(Stored(store), 0);
}

// A transport error brings no reply and therefore no new wait. The only wait in force is the 5 s
// one from the first 503, which has run out by the second upload.
TEST_F(UploaderTest, TransportFailureKeepsBatchAndPreviousWait) {
  InMemoryLogStore* store = StoreWithEvents(1);
  auto uploader = MakeUploader();
  http_->responses.push_back(Reply(503, WaitBody(5000)));
  http_->responses.push_back(absl::CancelledError("ResponseInfo[id: 7, type: 0, code: 1]"));
  http_->responses.push_back(absl::InternalError("connect failed"));

  EXPECT_FALSE(uploader->Upload(store).ok());
  // Reaches the end of that wait exactly; the clock stays put from here on.
  clock_.Advance(absl::Seconds(5));
  const absl::Status cancelled = uploader->Upload(store);
  EXPECT_EQ(cancelled.code(), absl::StatusCode::kCancelled);
  // The transport's status is passed on with its code and text intact.
  EXPECT_EQ(cancelled.message(), "ResponseInfo[id: 7, type: 0, code: 1]");
  EXPECT_TRUE(uploader->CheckUploadAllowed().ok());
  // This third attempt reaches the client only because the cancelled one set no wait; otherwise
  // the gate would answer with kFailedPrecondition.
  EXPECT_EQ(uploader->Upload(store).code(), absl::StatusCode::kInternal);
  EXPECT_TRUE(uploader->CheckUploadAllowed().ok());
  // The event has outlived three failed uploads.
  EXPECT_EQ(Stored(store), 1);
}

TEST_F(UploaderTest, BearerTokenOnlyWhenSetAndNeverLogged) {
  const std::string token = "s3cr3t-oauth-token";
  // The second pass uses an empty token, which must lead to no Authorization header rather than to
  // a bare "Bearer ".
  for (const std::string& t : {token, std::string()}) {
    SCOPED_TRACE(t);
    InMemoryLogStore* store = StoreWithEvents(1);
    auto uploader = MakeUploader(t);
    HttpResponse unauthorized = Reply(401);
    // The leading space is deliberate: the log writes its own space after the colon, so two are
    // expected below and the value is shown untrimmed.
    unauthorized.headers["WWW-Authenticate"] = " Bearer";
    unauthorized.unparsed_headers.push_back("X-Flag");
    http_->responses.push_back(unauthorized);
    EXPECT_EQ(uploader->Upload(store).code(), absl::StatusCode::kUnauthenticated);
    // The 401 had an empty body, so a 60 s wait is running and 30 s is still inside it.
    clock_.Advance(absl::Seconds(30));
    EXPECT_FALSE(uploader->Upload(store).ok());  // refused by the gate, logged
    if (t.empty()) {
      EXPECT_THAT(http_->requests[0].headers, IsEmpty());
    } else {
      EXPECT_THAT(http_->requests[0].headers, ElementsAre(Pair("Authorization", "Bearer " + t)));
    }
  }
  EXPECT_TRUE(Logged("HttpResponse[401]\n\tHeaders:\n\t\tWWW-Authenticate:  Bearer"
                     "\n\tUnparsed headers:\n\t\tX-Flag"));
  // Runs after both passes, so it covers the lines logged for the failed reply as well as those
  // for the refusal.
  for (const std::string& line : sink_.texts()) EXPECT_THAT(line, ::testing::Not(HasSubstr(token)));
}

TEST_F(UploaderTest, CookieOverrideAppliesUntilCleared) {
  LogContext context;
  context.set_log_source(LogSourceEnum::TARNWICK_RECORDER_AUTOMATION);
  context.set_quessel_cookie("from-context");
  InMemoryLogStore* store = NewStore(context);
  auto uploader = MakeUploader();
  // Writes an event first because an empty store sends nothing, and clears the wait because the
  // default reply with its empty body sets 60 s each time.
  const auto upload_one = [&] {
    EXPECT_TRUE(store->Write(std::make_unique<LogEvent>()).ok());
    uploader->ClearUploadDelay();
    EXPECT_TRUE(uploader->Upload(store).ok());
    return http_->requests.back().request.quessel_cookie();
  };
  EXPECT_EQ(upload_one(), "from-context");
  uploader->SetQuesselCookie("override");
  EXPECT_EQ(upload_one(), "override");
  // Repeated to show that the override lasts beyond a single upload.
  EXPECT_EQ(upload_one(), "override");
  // An empty string removes the override; it does not send an empty cookie.
  uploader->SetQuesselCookie("");
  EXPECT_EQ(upload_one(), "from-context");
  EXPECT_EQ(http_->requests.back().request.log_source(),
            LogSourceEnum::TARNWICK_RECORDER_AUTOMATION);
}

TEST_F(UploaderTest, BatchLimitSplitsStoreIntoRequestsOldestFirst) {
  InMemoryLogStore* store = StoreWithEvents(2500, /*batch_limit=*/1000);
  auto uploader = MakeUploader();
  for (int i = 0; i < 3; ++i) {
    // A wait of zero leaves the gate open, so all three uploads can run at the same clock time.
    http_->responses.push_back(Reply(200, WaitBody(0)));
    ASSERT_TRUE(uploader->Upload(store).ok());
  }
  ASSERT_EQ(http_->requests.size(), 3u);
  // 2500 events under a limit of 1000 make two full requests and a rest of 500.
  const int sizes[] = {1000, 1000, 500};
  for (int i = 0; i < 3; ++i) {
    const LogRequest& request = http_->requests[i].request;
    ASSERT_EQ(request.log_event_size(), sizes[i]);
    // Times start at 1, so request 1 spans 1001 to 2000 and request 2 spans 2001 to 2500.
    EXPECT_EQ(request.log_event(0).event_time_ms(), 1 + 1000 * i);
    EXPECT_EQ(request.log_event(sizes[i] - 1).event_time_ms(), 1000 * i + sizes[i]);
  }
  EXPECT_EQ(Stored(store), 0);
}

TEST_F(UploaderTest, EventsWrittenDuringFlightSurviveOnWorkerThreadReply) {
  InMemoryLogStore* store = StoreWithEvents(2);
  auto uploader = MakeUploader();
  http_->deliver_on_thread = true;
  // Runs on the delivering thread, after the batch was read and before the reply is handled. The
  // 200 must then remove only the two events that were sent.
  http_->during_flight = [store] {
    auto late = std::make_unique<LogEvent>();
    late->set_event_time_ms(99);
    EXPECT_TRUE(store->Write(std::move(late)).ok());
  };
  http_->responses.push_back(Reply(200, WaitBody(5000)));
  ASSERT_TRUE(uploader->Upload(store).ok());
  // The wait set on the delivering thread is visible once Upload returns.
  EXPECT_FALSE(uploader->CheckUploadAllowed().ok());
  absl::StatusOr<std::unique_ptr<LogEventSet>> rest = store->Read();
  // A null batch would mean the late event was deleted along with the sent ones.
  ASSERT_NE(*rest, nullptr);
  ASSERT_EQ((*rest)->log_events().size(), 1u);
  EXPECT_EQ((*rest)->log_events()[0].event_time_ms(), 99);
}


// The uploader is built without explicit limits, so these are its own defaults: 30 s and 1048576
// bytes.
TEST_F(UploaderTest, EveryRequestCarriesTheDefaultLimits) {
  InMemoryLogStore* store = StoreWithEvents(1);
  auto uploader = MakeUploader();
  ASSERT_TRUE(uploader->Upload(store).ok());
  ASSERT_EQ(http_->limits_seen.size(), 1u);
  EXPECT_EQ(http_->limits_seen[0].timeout, absl::Seconds(30));
  EXPECT_EQ(http_->limits_seen[0].max_response_body, uint64_t{1} << 20);
}

TEST_F(UploaderTest, LargeEventsGoInRequestsWithinTheLimitAndAnEventTooLargeIsDroppedAlone) {
  LogContext context;
  context.set_log_source(LogSourceEnum::TARNWICK_RECORDER);
  InMemoryLogStore* store = NewStore(context);
  // Under a limit of 2000 bytes the first two events fit together, the third cannot fit in any
  // request, and the last two fit together again.
  const std::vector<size_t> payloads = {900, 900, 5000, 50, 900};
  for (size_t i = 0; i < payloads.size(); ++i) {
    auto event = std::make_unique<LogEvent>();
    event->set_event_time_ms(static_cast<int64_t>(i) + 1);
    event->set_source_extension(std::string(payloads[i], 'p'));
    ASSERT_TRUE(store->Write(std::move(event)).ok());
  }
  PortableBrindlemoorUploader::Limits limits;
  limits.max_request_body = 2000;
  auto uploader = MakeUploader(limits);
  // One more reply than the two requests expected, so that an extra request would also find the
  // gate left open.
  for (int i = 0; i < 3; ++i) http_->responses.push_back(Reply(200, WaitBody(0)));

  // Bounded to three rounds, so an upload that makes no progress ends in a failed check below
  // instead of an endless loop.
  for (int i = 0; i < 3 && Stored(store) != 0; ++i) ASSERT_TRUE(uploader->Upload(store).ok());
  EXPECT_EQ(Stored(store), 0);
  std::vector<std::vector<int64_t>> sent;
  for (size_t i = 0; i < http_->requests.size(); ++i) {
    // The limit applies to the whole serialized body, not just to the events in it.
    EXPECT_LE(http_->raw_bodies[i].size(), 2000u);
    std::vector<int64_t> times;
    for (const LogEvent& event : http_->requests[i].request.log_event()) {
      times.push_back(event.event_time_ms());
    }
    sent.push_back(times);
  }
  // Event 3 is missing while its neighbours on both sides were sent, so the oversized event
  // neither blocks the later ones nor takes others with it.
  EXPECT_EQ(sent, (std::vector<std::vector<int64_t>>{{1, 2}, {4, 5}}));
  EXPECT_TRUE(Logged("Dropping a log event of "));
  EXPECT_TRUE(Logged("no upload of at most 2000 bytes can carry it (1 events dropped for "
                     "their size)"));
}

}  // namespace
}  // namespace wireless_kestrine_pellan_pellanlog
