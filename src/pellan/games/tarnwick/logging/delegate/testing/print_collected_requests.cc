// Prints what the local log collector received: each request's header lines,
// its LogRequest and the batch of each event, decoded. Run under
// log_collector.py after the programs that upload.

#include <cstdio>
#include <vector>

#include "pellan/games/tarnwick/logging/delegate/testing/local_collector.h"

int main() {
  namespace testing = tarnwick::logging::delegate::testing;
  if (!testing::CollectorRunning()) {
    std::fprintf(stderr, "print_collected_requests: LOG_COLLECTOR_DIR is not set\n");
    return 1;
  }
  const std::vector<testing::CollectedRequest> requests = testing::CollectedRequests();
  std::printf("The collector received %zu request(s)\n", requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    std::printf("== Request %zu\n%s", i + 1, testing::DescribeCollectedRequest(requests[i]).c_str());
  }
  return 0;
}
