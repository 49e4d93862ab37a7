// pellan/games/tarnwick/logging/delegate/testing/local_collector.h
//
// Access, from a Windows program, to the local log collector that
// log_collector.py runs: its CA made trusted in the LocalMachine root store,
// its replies scripted, and the requests it received read back and decoded.
//
//   ASSERT_TRUE(TrustCollectorCa());
//   ScriptCollectorResponses({"500", "200 60000"});
//   std::vector<CollectedRequest> requests = CollectedRequests();

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_TESTING_LOCAL_COLLECTOR_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_TESTING_LOCAL_COLLECTOR_H_

#include <string>
#include <vector>

#include "logs/proto/wireless/kestrine/pellan/tarnwick/tarnwick_records.pb.h"
#include "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.pb.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace testing {

// One POST the collector received.
struct CollectedRequest {
  // Header lines as received, each ending in "\n".
  std::string headers;
  std::string body;
  // The script line the collector answered with, such as "200 0" or "hang".
  std::string reply;
  // The body parsed as a LogRequest; false when it does not parse.
  bool parsed = false;
  wireless_kestrine_pellan_pellanlog::LogRequest request;
  // The source extension of every event (the request's events first, then
  // its serialized events) parsed as a batch; a part that does not parse
  // gives an empty batch.
  std::vector<wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch> batches;

  // The value of header `name` (ASCII case-insensitive), or "" when absent.
  std::string Header(const std::string& name) const;
};

// Whether the program runs under log_collector.py (LOG_COLLECTOR_DIR set).
bool CollectorRunning();

// Adds the collector's CA to the LocalMachine root store; false on failure.
bool TrustCollectorCa();

// Replaces the collector's reply script: each line (log_collector.py lists
// them: "<status> [<wait-ms>]", a redirect or a misbehaviour) answers one
// later request, in order.
void ScriptCollectorResponses(const std::vector<std::string>& lines);

// Every request received so far, oldest first.
std::vector<CollectedRequest> CollectedRequests();

// The request line and header lines of every request that reached one of
// the collector's redirect traps, oldest first.
std::vector<std::string> TrapRequests();

// A text form of `request`: its header lines, the LogRequest without the
// event payloads, and each event's batch.
std::string DescribeCollectedRequest(const CollectedRequest& request);

}  // namespace testing
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_TESTING_LOCAL_COLLECTOR_H_
