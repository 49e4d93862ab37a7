// tallyhost.dll's uploads over HTTPS, through its exports, to the local log
// collector of testing/log_collector.py: a DLL built to post to
// 127.0.0.1, a recorder initialized for log source 1518, and each flush
// read back as the LogRequest the collector received. The tests run in
// order on one recorder; the last one shuts it down. Skipped when the
// collector is not running.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "pellan/games/tarnwick/logging/delegate/testing/local_collector.h"
#include "pellan/games/tarnwick/logging/delegate/testing/tallyhost_dll.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace {

using ::tarnwick::logging::delegate::testing::CollectedRequest;
using ::tarnwick::logging::delegate::testing::CollectedRequests;
using ::tarnwick::logging::delegate::testing::CollectorRunning;
using ::tarnwick::logging::delegate::testing::ScriptCollectorResponses;
using ::tarnwick::logging::delegate::testing::TrustCollectorCa;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::SizeIs;
using ::wireless_kestrine_pellan_tarnwick::Record;
using ::wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch;

// A TarnwickClientInfo with build_version "1.0.0" (field 1).
const std::string kClientInfo("\x0a\x05" "1.0.0", 7);

// Event codes of every record of every batch in `request`.
std::vector<int64_t> CodesIn(const CollectedRequest& request) {
  std::vector<int64_t> codes;
  for (const TarnwickRecordBatch& batch : request.batches) {
    for (const Record& record : batch.records()) codes.push_back(record.event_code());
  }
  return codes;
}

class HttpsExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!CollectorRunning()) return;
    ASSERT_TRUE(TrustCollectorCa());
    ASSERT_TRUE(TALLYHOST(initialize_recorder)(1518, kClientInfo.data(),
                                                static_cast<int32_t>(kClientInfo.size())));
  }

  void SetUp() override {
    if (!CollectorRunning()) GTEST_SKIP() << "run through testing/log_collector.py";
    seen_ = CollectedRequests().size();
  }

  // The requests received since the last call (or the test's start).
  std::vector<CollectedRequest> NewRequests() {
    std::vector<CollectedRequest> all = CollectedRequests();
    std::vector<CollectedRequest> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_),
                                        all.end());
    seen_ = all.size();
    return fresh;
  }

  // Records one instant event and flushes it by starting a new session.
  static void RecordAndFlush(int64_t code) {
    TALLYHOST(add_instant_event)(code);
    TALLYHOST(start_new_session)();
  }

  size_t seen_ = 0;
};

TEST_F(HttpsExportsTest, FlushUploadsLogRequestWithBatch) {
  RecordAndFlush(41001);

  const std::vector<CollectedRequest> requests = NewRequests();
  ASSERT_THAT(requests, SizeIs(1));
  const CollectedRequest& upload = requests[0];
  ASSERT_TRUE(upload.parsed);
  EXPECT_EQ(upload.request.log_source(), 1518);
  EXPECT_EQ(upload.request.client_info().client_type(), 26);
  EXPECT_EQ(upload.request.client_info().tarnwick_client_info().build_version(), "1.0.0");
  ASSERT_THAT(upload.batches, Not(IsEmpty()));
  for (const TarnwickRecordBatch& batch : upload.batches) {
    EXPECT_GT(batch.ByteSizeLong(), 0u) << "an event's extension is not a batch";
  }
  EXPECT_THAT(CodesIn(upload), Contains(41001));
  EXPECT_EQ(upload.Header("Authorization"), "");
}

TEST_F(HttpsExportsTest, OAuthTokenGoesOnTheNextRequest) {
  struct Case {
    const char* token;
    std::string authorization;
  };
  const Case cases[] = {
      {"token-1", "Bearer token-1"},
      {"token-2", "Bearer token-2"},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.authorization);
    TALLYHOST(set_oauth_token)(c.token);
    RecordAndFlush(41002);
    const std::vector<CollectedRequest> requests = NewRequests();
    ASSERT_THAT(requests, SizeIs(1));
    EXPECT_EQ(requests[0].Header("Authorization"), c.authorization);
  }
}

TEST_F(HttpsExportsTest, RequestedWaitHoldsUploadsBackUntilItEnds) {
  ScriptCollectorResponses({"200 1500"});
  RecordAndFlush(41003);
  ASSERT_THAT(NewRequests(), SizeIs(1));

  RecordAndFlush(41004);
  EXPECT_THAT(NewRequests(), IsEmpty());

  Sleep(1600);
  RecordAndFlush(41005);
  const std::vector<CollectedRequest> requests = NewRequests();
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_THAT(CodesIn(requests[0]), IsSupersetOf({41004, 41005}));
  EXPECT_THAT(CodesIn(requests[0]), Not(Contains(41003)));
}

// A failed upload answers with no wait, so the default wait of a minute
// holds later uploads back; shutdown's immediate export ends it. Shuts the
// recorder down: keep it last.
TEST_F(HttpsExportsTest, FailedUploadKeepsEventsUntilShutdownUploadsThem) {
  ScriptCollectorResponses({"500"});
  RecordAndFlush(41006);
  std::vector<CollectedRequest> requests = NewRequests();
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_THAT(CodesIn(requests[0]), Contains(41006));

  RecordAndFlush(41007);
  EXPECT_THAT(NewRequests(), IsEmpty());

  TALLYHOST(add_instant_event)(41008);
  TALLYHOST(shutdown_recorder)();
  requests = NewRequests();
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_THAT(CodesIn(requests[0]), IsSupersetOf({41006, 41007, 41008}));
}

}  // namespace
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
