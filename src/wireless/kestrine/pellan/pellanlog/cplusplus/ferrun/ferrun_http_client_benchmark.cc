// Requests per second and latency of 1,000 POSTs of 64 KiB through
// FerrunHttpClient over HTTPS to the local log collector, with 1 and with 16
// requests in flight. A Windows program; run it under the collector after
// trusting its CA:
//
//   log_collector.py <port> bash -c 'wine-run trust_collector_ca.exe &&
//       wine-run wireless_kestrine_pellan_pellanlog_cplusplus_ferrun_benchmark.exe <port>'

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/ferrun_http_client.h"

namespace {

using ::wireless_kestrine_pellan_pellanlog::FerrunHttpClient;
using ::wireless_kestrine_pellan_pellanlog::HttpClient;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 1000;
constexpr size_t kBodySize = 64 * 1024;

struct RunResult {
  // Wall time of the whole run, from before the first send until the last completion.
  double seconds = 0;
  int failures = 0;
  // One entry per request in order of completion, failed requests included.
  std::vector<double> latencies_ms;
};

// Posts kRequests bodies, keeping at most `in_flight` outstanding.
RunResult Run(FerrunHttpClient& client, const std::string& url, const std::string& body,
              int in_flight) {
  // The callbacks use these locals by reference, so `Run` must not return before the last callback
  // is done with them.
  std::mutex mutex;
  std::condition_variable done;
  int outstanding = 0;
  int completed = 0;
  RunResult result;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    {
      // The lock ends with this block, before the send. A request that completes at once runs its
      // callback on this thread, which would otherwise lock the same mutex twice.
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [&] { return outstanding < in_flight; });
      ++outstanding;
    }
    // Taken after the wait for a free slot, so the latency does not include that wait.
    const Clock::time_point sent = Clock::now();
    client.SendPostHttpRequestAsync(
        url, body, {{"Content-Type", "application/x-protobuf"}}, {},
        [&, sent](absl::StatusOr<HttpClient::HttpResponse> response) {
          // Measured before taking the lock, so contention between callbacks is not counted.
          const double ms =
              std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
          std::lock_guard<std::mutex> lock(mutex);
          if (!response.ok() || response->status_code != 200) ++result.failures;
          result.latencies_ms.push_back(ms);
          --outstanding;
          ++completed;
          // Notified while the lock is held: the waiting thread cannot leave its wait, return and
          // destroy `done` until this callback lets go of the mutex.
          done.notify_all();
        });
  }
  std::unique_lock<std::mutex> lock(mutex);
  // Waits on `completed`, since the loop ends when the last request has been sent, with up to
  // `in_flight` of them still open.
  done.wait(lock, [&] { return completed == kRequests; });
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

// Sorts its own copy and takes the element at the truncated index, without interpolation. For
// 1,000 values, 0.5 gives index 499, 0.99 gives 989 and 1.0 gives 999, the maximum. `values` must
// not be empty, as the size minus one would wrap around.
double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <collector port>\n", argv[0]);
    return 2;
  }
  const std::string url = absl::StrCat("https://127.0.0.1:", argv[1], "/log");
  std::string body(kBodySize, '\0');
  // Fills the body with a pattern that repeats every 251 bytes and starts 0, 131, 11.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 % 251);

  // The default constructor is declared only under `_WIN32`, which ties this program to Windows.
  FerrunHttpClient client;
  // One request first, so TLS session set-up is not counted.
  Run(client, url, body, 1);
  for (int in_flight : {1, 16}) {
    const RunResult result = Run(client, url, body, in_flight);
    // The rate divides the fixed request count by the run time, so failed requests count towards
    // it as well.
    std::printf(
        "%d POSTs of %zu KiB, %d in flight: %.1f requests/s, latency p50 %.2f ms, p90 %.2f ms, "
        "p99 %.2f ms, max %.2f ms, %d failed\n",
        kRequests, kBodySize / 1024, in_flight, kRequests / result.seconds,
        Percentile(result.latencies_ms, 0.5), Percentile(result.latencies_ms, 0.9),
        Percentile(result.latencies_ms, 0.99), Percentile(result.latencies_ms, 1.0),
        result.failures);
  }
  return 0;
}
