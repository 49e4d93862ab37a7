// Cost of recording and of flushing a large queue.

#include <cstdint>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <new>

#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "pellan/games/tarnwick/logging/histogram_bucket_table.h"
#include "pellan/games/tarnwick/logging/tarnwick_record_manager.h"
#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"
#include "tamsk/real_time_steady_clock.h"
#include "util/time/clock.h"

// Live and peak heap bytes of the whole process.
namespace {
std::atomic<int64_t> live_bytes{0};
std::atomic<int64_t> peak_bytes{0};
constexpr size_t kHeader = alignof(std::max_align_t);
}  // namespace

void* operator new(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  const int64_t now = live_bytes += static_cast<int64_t>(size);
  int64_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  live_bytes -= static_cast<int64_t>(*static_cast<size_t*>(block));
  std::free(block);
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace tarnwick {
namespace logging {
namespace {

// The host's Abseil checks every lock for deadlock cycles; the DLL's does
// not. Measure without the check.
const bool kNoDeadlockDetection = [] {
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  return true;
}();

// Discards every batch.
class NullTransport : public pellan::games::metricsrecorder::TransportInterface {
 public:
  void Send(absl::string_view, pellan::games::metricsrecorder::SendOptions) override {}
  void SendNow(absl::string_view,
               pellan::games::metricsrecorder::SendOptions) override {}
};

std::unique_ptr<TarnwickRecorder> MakeRecorder() {
  return std::make_unique<TarnwickRecorder>(
      std::make_unique<TarnwickRecordManager>(),
      std::make_unique<MetricsQueue>(
          GetHistogramBucketTable(),
          pellan::games::metricsrecorder::SummarizedOptionsTable()),
      std::make_shared<NullTransport>(), util::GetRealTimeClock(),
      tamsk::RealTimeSteadyClock::Get());
}

TarnwickRecorder& SharedRecorder() {
  static TarnwickRecorder* recorder = MakeRecorder().release();
  return *recorder;
}

void BM_InstantEvent(benchmark::State& state) {
  TarnwickRecorder& recorder = SharedRecorder();
  for (auto _ : state) {
    recorder.AddInstantEventWithMetric(10002, 7);
  }
  if (state.thread_index() == 0) recorder.Flush(/*immediate=*/false);
}
BENCHMARK(BM_InstantEvent)->Iterations(200000)->Threads(1)->Threads(8);

void BM_HighFrequencyIncrement(benchmark::State& state) {
  TarnwickRecorder& recorder = SharedRecorder();
  for (auto _ : state) {
    recorder.IncrementHighFrequencyEvent(10003, 1);
  }
  if (state.thread_index() == 0) recorder.Flush(/*immediate=*/false);
}
BENCHMARK(BM_HighFrequencyIncrement)->Threads(1)->Threads(8);

// Builds, prints to text and serializes one batch of 100,000 instant events
// (of distinct codes, so the rate limit keeps them all).
void BM_Flush100kEvents(benchmark::State& state) {
  constexpr int kEvents = 100000;
  auto recorder = MakeRecorder();
  int64_t peak_during_flush = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kEvents; ++i) {
      recorder->AddInstantEventWithMetric(100000 + i, i);
    }
    const int64_t before = live_bytes.load();
    peak_bytes = before;
    state.ResumeTiming();
    recorder->Flush(/*immediate=*/false);
    state.PauseTiming();
    peak_during_flush = std::max(peak_during_flush, peak_bytes.load() - before);
    state.ResumeTiming();
  }
  state.counters["flush_peak_MiB"] =
      static_cast<double>(peak_during_flush) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Flush100kEvents)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace logging
}  // namespace tarnwick
