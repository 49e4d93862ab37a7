// Makes the local log collector's CA trusted in the current Wine prefix, so
// that a program of the same prefix reaches the collector over HTTPS. Run
// under log_collector.py.

#include <cstdio>

#include "pellan/games/tarnwick/logging/delegate/testing/local_collector.h"

int main() {
  if (!tarnwick::logging::delegate::testing::TrustCollectorCa()) {
    std::fprintf(stderr, "trust_collector_ca: cannot add the collector's CA (is "
                         "LOG_COLLECTOR_DIR set?)\n");
    return 1;
  }
  return 0;
}
