// tallyhost.dll's uploads against a server that misbehaves, through its
// exports: the local log collector of testing/log_collector.py, scripted to
// redirect, stay silent, trickle, announce or send a huge reply, or reset
// the connection. Each behaviour is one row: one event is flushed into it,
// the flushing call must return within its bound and the token must go to
// the configured host only. Then the collector recovers and every event
// must arrive exactly once. Skipped when the collector is not running.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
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
using ::tarnwick::logging::delegate::testing::TrapRequests;
using ::tarnwick::logging::delegate::testing::TrustCollectorCa;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::wireless_kestrine_pellan_tarnwick::Record;
using ::wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// The longest wait of one upload, as include/tallyhost.h states it.
constexpr seconds kUploadDeadline(30);
// Slack for the flush around the upload and a loaded machine.
constexpr seconds kSlack(8);
constexpr char kToken[] = "hostile-row-secret";

// How many times each event code arrived in a request the collector
// accepted (answered with 200).
std::map<int64_t, int> AcceptedCodes(const std::vector<CollectedRequest>& requests) {
  std::map<int64_t, int> codes;
  for (const CollectedRequest& request : requests) {
    if (!absl::StartsWith(request.reply, "200")) continue;
    for (const TarnwickRecordBatch& batch : request.batches) {
      for (const Record& record : batch.records()) ++codes[record.event_code()];
    }
  }
  return codes;
}

// Points the recorder at the collector through a new transport (whose
// uploader has no wait pending) with the row's token.
void FreshTransport() {
  TALLYHOST(initialize_brindlemoor_transport)(0, 1518);
  TALLYHOST(set_oauth_token)(kToken);
}

TEST(HostileServerTest, EveryBehaviourIsBoundedLeaksNoTokenAndLosesNoEvent) {
  if (!CollectorRunning()) GTEST_SKIP() << "run through testing/log_collector.py";
  ASSERT_TRUE(TrustCollectorCa());

  struct Row {
    const char* script;
    int64_t code;
    seconds bound;
  };
  const Row rows[] = {
      {"redirect 301 http-trap", 42001, kSlack},
      {"redirect 307 host-trap", 42002, kSlack},
      {"redirect 308 other-name", 42003, kSlack},
      {"hang", 42004, kUploadDeadline + kSlack},
      {"trickle", 42005, kUploadDeadline + kSlack},
      {"huge-length", 42006, kUploadDeadline + kSlack},
      {"huge-body", 42007, kUploadDeadline + kSlack},
      {"reset", 42008, kSlack},
  };
  size_t seen = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    ScriptCollectorResponses({row.script});
    FreshTransport();
    TALLYHOST(add_instant_event)(row.code);
    const Clock::time_point start = Clock::now();
    TALLYHOST(start_new_session)();
    const auto elapsed = Clock::now() - start;
    const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
    std::printf("%-24s start_new_session returned after %lld ms\n", row.script,
                static_cast<long long>(elapsed_ms.count()));
    EXPECT_LT(elapsed, row.bound);

    const std::vector<CollectedRequest> requests = CollectedRequests();
    ASSERT_THAT(requests, SizeIs(seen + 1)) << "the row's upload reached the collector once";
    const CollectedRequest& upload = requests.back();
    seen = requests.size();
    EXPECT_EQ(upload.reply, row.script);
    EXPECT_EQ(upload.Header("Authorization"), absl::StrCat("Bearer ", kToken));
  }

  // The collector recovers: one upload carries every event kept so far.
  ScriptCollectorResponses({});
  FreshTransport();
  TALLYHOST(add_instant_event)(42010);
  const Clock::time_point start = Clock::now();
  TALLYHOST(start_new_session)();
  EXPECT_LT(Clock::now() - start, kSlack);

  const std::vector<CollectedRequest> requests = CollectedRequests();
  const std::map<int64_t, int> accepted = AcceptedCodes(requests);
  for (const Row& row : rows) {
    const auto found = accepted.find(row.code);
    EXPECT_EQ(found == accepted.end() ? 0 : found->second, 1) << row.script;
  }
  EXPECT_THAT(TrapRequests(), IsEmpty());
  ASSERT_THAT(requests, ::testing::Not(IsEmpty()));
  const std::string host = requests.front().Header("Host");
  EXPECT_TRUE(absl::StartsWith(host, "127.0.0.1:")) << host;
  for (const CollectedRequest& request : requests) {
    EXPECT_EQ(request.Header("Host"), host) << "a request reached the collector by another name";
  }

  // Shutdown against a silent server is bounded too.
  ScriptCollectorResponses({"hang"});
  TALLYHOST(add_instant_event)(42009);
  const Clock::time_point shutdown_start = Clock::now();
  TALLYHOST(shutdown_recorder)();
  const auto shutdown_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shutdown_start);
  std::printf("%-24s shutdown_recorder returned after %lld ms\n", "hang",
              static_cast<long long>(shutdown_ms.count()));
  EXPECT_LT(shutdown_ms, kUploadDeadline + kSlack);
}

}  // namespace
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
