// Cost of recording and of flushing, each against a floor measured in the
// same run: the least code doing the same essential work with plain
// containers and the same locks and clocks.
//
// Recording benchmarks alternate phases of floor and recorder operations,
// with every thread in the same phase at once, and report per thread the
// wall time of one operation ("ns"), the floor's ("floor_ns") and their
// ratio, each the median over the rounds (the machine is shared and noisy). The flush benchmark reports the flush of 100,000 events against
// building and serializing the same records directly with protobuf, and the
// peak heap the flush adds against the size of the batch it makes.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "benchmark/benchmark.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/variance.h"
#include "pellan/games/metricsrecorder/statistics_aggregator.h"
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
  int64_t peak = peak_bytes.load(std::memory_order_relaxed);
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
// Every form that pairs with the ones above, so no block is freed by a form
// that does not know the header.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept {
  operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  operator delete(p);
}

namespace tarnwick {
namespace logging {
namespace {

using Recorder = pellan::games::metricsrecorder::MetricsRecorder<RecordDetails>;

// The host's Abseil checks every lock for deadlock cycles; the DLL's does
// not. Measure without the check.
const bool kNoDeadlockDetection = [] {
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  return true;
}();

// Discards every batch; remembers the size of the last.
class NullTransport : public pellan::games::metricsrecorder::TransportInterface {
 public:
  void Send(absl::string_view payload,
            pellan::games::metricsrecorder::SendOptions) override {
    last_size = payload.size();
  }
  void SendNow(absl::string_view payload,
               pellan::games::metricsrecorder::SendOptions) override {
    last_size = payload.size();
  }
  std::atomic<size_t> last_size{0};
};

std::unique_ptr<TarnwickRecorder> MakeRecorder(
    std::shared_ptr<NullTransport> transport = std::make_shared<NullTransport>()) {
  return std::make_unique<TarnwickRecorder>(
      std::make_unique<TarnwickRecordManager>(),
      std::make_unique<MetricsQueue>(
          GetHistogramBucketTable(),
          pellan::games::metricsrecorder::SummarizedOptionsTable()),
      std::move(transport), util::GetRealTimeClock(),
      tamsk::RealTimeSteadyClock::Get());
}

// A barrier that can be passed again and again by the same threads.
class Barrier {
 public:
  explicit Barrier(int threads) : threads_(threads) {}
  void Pass() {
    std::unique_lock<std::mutex> lock(mu_);
    const int64_t generation = generation_;
    if (++arrived_ == threads_) {
      arrived_ = 0;
      ++generation_;
      cv_.notify_all();
      return;
    }
    cv_.wait(lock, [&] { return generation != generation_; });
  }

 private:
  const int threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  int arrived_ = 0;
  int64_t generation_ = 0;
};

Barrier& BarrierFor(int threads) {
  static std::mutex mu;
  static auto* barriers = new std::map<int, std::unique_ptr<Barrier>>();
  std::lock_guard<std::mutex> lock(mu);
  auto& barrier = (*barriers)[threads];
  if (barrier == nullptr) barrier = std::make_unique<Barrier>(threads);
  return *barrier;
}

// The floor's clocks: the recorder's.
util::Clock* WallClock() { return util::GetRealTimeClock(); }
tamsk::SteadyClock* SteadyClock() { return tamsk::RealTimeSteadyClock::Get(); }

// A 64-byte queue item.
struct FloorItem {
  int64_t code;
  int64_t sequence;
  absl::Time time;
  int64_t steady;
  int64_t value;
  int64_t spare[2];
};
static_assert(sizeof(FloorItem) == 64, "the floor appends 64-byte items");

// The essential work of recording: sequence numbers under their own lock,
// the clocks, and a container under the queue lock.
struct Floor {
  absl::Mutex sequence_mutex;
  int64_t next_sequence = 1;
  absl::Mutex queue_mutex;
  std::vector<FloorItem> items;
  absl::flat_hash_map<int64_t, FloorItem> counters;
  absl::Mutex duration_mutex;
  int64_t next_id = 0;
  absl::flat_hash_map<int64_t, FloorItem> running;
  std::vector<int64_t> bounds = GetHistogramBucketTable().at(10008).bounds();
  absl::flat_hash_map<int64_t, std::vector<int64_t>> histograms;
  struct Summary {
    std::unique_ptr<dist_proc::aggregation::KLLQuantile> quantiles;
    dist_proc::aggregation::Variance variance;
  };
  absl::flat_hash_map<int64_t, Summary> summaries;

  int64_t Sequence() {
    absl::MutexLock lock(&sequence_mutex);
    return next_sequence++;
  }

  void Instant(int64_t code, int64_t value) {
    absl::MutexLock lock(&queue_mutex);
    FloorItem item{code, Sequence(), WallClock()->TimeNow(),
                   SteadyClock()->SteadyNow(), value, {}};
    items.push_back(item);
  }

  void Counter(int64_t code) {
    absl::MutexLock lock(&queue_mutex);
    const int64_t first = Sequence();
    FloorItem item{code, Sequence(), WallClock()->TimeNow(),
                   SteadyClock()->SteadyNow(), 1, {first}};
    auto [it, inserted] = counters.try_emplace(code, item);
    if (!inserted) {
      it->second.value += 1;
      it->second.sequence = item.sequence;
      it->second.steady = item.steady;
    }
  }

  void Duration(int64_t code) {
    int64_t id;
    {
      absl::MutexLock lock(&duration_mutex);
      id = next_id++;
      FloorItem item{code, Sequence(), WallClock()->TimeNow(),
                     SteadyClock()->SteadyNow(), 1, {}};
      running.emplace(id, item);
    }
    FloorItem item;
    {
      absl::MutexLock lock(&duration_mutex);
      auto it = running.find(id);
      item = it->second;
      running.erase(it);
    }
    item.spare[0] = Sequence();
    item.spare[1] = SteadyClock()->SteadyNow();
    absl::MutexLock lock(&queue_mutex);
    items.push_back(item);
  }

  void Histogram(int64_t code, int64_t value) {
    absl::MutexLock lock(&queue_mutex);
    auto it = histograms.find(code);
    if (it == histograms.end()) {
      it = histograms.emplace(code, std::vector<int64_t>(bounds.size())).first;
    }
    size_t bucket = bounds.size() - 1;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
      if (bounds[i] <= value && value < bounds[i + 1]) {
        bucket = i;
        break;
      }
    }
    ++it->second[bucket];
  }

  void Summarized(int64_t code, int64_t value) {
    absl::MutexLock lock(&queue_mutex);
    auto it = summaries.find(code);
    if (it == summaries.end()) {
      it = summaries.try_emplace(code).first;
      it->second.quantiles = std::move(*dist_proc::aggregation::KLLQuantile::Create(
          pellan::games::metricsrecorder::DefaultSummarizedOptions()));
    }
    it->second.quantiles->Add(value);
    it->second.variance.Add(static_cast<double>(value));
  }
};

// One fresh recorder and one fresh floor per benchmark run, shared by its
// threads. Between rounds both start again from nothing: the recorder
// flushes, the floor drops what it holds.
struct Fixture {
  std::unique_ptr<TarnwickRecorder> recorder = MakeRecorder();
  std::unique_ptr<Floor> floor = std::make_unique<Floor>();

  void NextRound() {
    recorder->Flush(/*immediate=*/false);
    floor = std::make_unique<Floor>();
  }
};
Fixture* fixture = nullptr;

constexpr int kRounds = 21;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
constexpr int kOpsPerPhase = 10000;

template <typename FloorOp, typename RecorderOp>
void Compare(benchmark::State& state, FloorOp floor_op, RecorderOp recorder_op) {
  Barrier& barrier = BarrierFor(state.threads());
  if (state.thread_index() == 0) fixture = new Fixture();
  barrier.Pass();
  Recorder& recorder = *fixture->recorder;
  std::vector<double> floor_ns;
  std::vector<double> recorder_ns;
  int round = 0;
  const int64_t base = state.thread_index() * kOpsPerPhase;
  auto phase = [&](bool of_floor) {
    barrier.Pass();
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = base; i < base + kOpsPerPhase; ++i) {
      if (of_floor) {
        floor_op(*fixture->floor, i);
      } else {
        recorder_op(recorder, i);
      }
    }
    const double ns = std::chrono::duration<double, std::nano>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    (of_floor ? floor_ns : recorder_ns).push_back(ns / kOpsPerPhase);
  };
  for (auto _ : state) {
    const bool floor_first = round++ % 2 == 0;
    phase(floor_first);
    phase(!floor_first);
    barrier.Pass();
    if (state.thread_index() == 0) fixture->NextRound();
  }
  barrier.Pass();
  std::vector<double> ratios;
  for (size_t i = 0; i < recorder_ns.size(); ++i) {
    ratios.push_back(recorder_ns[i] / floor_ns[i]);
  }
  using benchmark::Counter;
  state.counters["ns"] = Counter(Median(recorder_ns), Counter::kAvgThreads);
  state.counters["floor_ns"] = Counter(Median(floor_ns), Counter::kAvgThreads);
  state.counters["ratio"] = Counter(Median(ratios), Counter::kAvgThreads);
  if (state.thread_index() == 0) {
    delete fixture;
    fixture = nullptr;
  }
}

void BM_InstantEvent(benchmark::State& state) {
  Compare(
      state, [](Floor& f, int64_t i) { f.Instant(10002, i); },
      [](Recorder& r, int64_t i) { r.AddInstantEventWithMetric(10002, i); });
}

void BM_DurationEvent(benchmark::State& state) {
  Compare(
      state, [](Floor& f, int64_t) { f.Duration(1500); },
      [](Recorder& r, int64_t) { r.EndDurationEvent(r.StartDurationEvent(1500)); });
}

void BM_HighFrequencyIncrement(benchmark::State& state) {
  Compare(
      state, [](Floor& f, int64_t) { f.Counter(10003); },
      [](Recorder& r, int64_t) { r.IncrementHighFrequencyEvent(10003, 1); });
}

void BM_HistogramValue(benchmark::State& state) {
  Compare(
      state, [](Floor& f, int64_t i) { f.Histogram(10008, i % 40); },
      [](Recorder& r, int64_t i) { r.IncrementHistogramMetric(10008, i % 40); });
}

void BM_SummarizedValue(benchmark::State& state) {
  Compare(
      state, [](Floor& f, int64_t i) { f.Summarized(1700, i * 7919 % 100003); },
      [](Recorder& r, int64_t i) {
        r.IncrementSummarizedMetric(1700, i * 7919 % 100003);
      });
}

#define RECORDING_BENCHMARK(name) \
  BENCHMARK(name)->Iterations(kRounds)->Threads(1)->Threads(8)->UseRealTime()
RECORDING_BENCHMARK(BM_InstantEvent);
RECORDING_BENCHMARK(BM_DurationEvent);
RECORDING_BENCHMARK(BM_HighFrequencyIncrement);
RECORDING_BENCHMARK(BM_HistogramValue);
RECORDING_BENCHMARK(BM_SummarizedValue);

// The flush of 100,000 instant events of distinct codes (so the rate limit
// keeps them all), against building the same records with protobuf and
// serializing them; "text_ms" is what printing that batch as text takes.
void BM_Flush100kEvents(benchmark::State& state) {
  constexpr int kEvents = 100000;
  auto transport = std::make_shared<NullTransport>();
  auto recorder = MakeRecorder(transport);
  recorder->Flush(/*immediate=*/false);  // the creation record
  double flush_ns = 0;
  double floor_ns = 0;
  double text_ns = 0;
  int64_t peak_extra = 0;
  size_t serialized = 0;
  struct Event {
    int64_t code;
    int64_t value;
    int64_t time_usec;
    int64_t since_start_usec;
  };
  std::vector<Event> events(kEvents);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kEvents; ++i) {
      recorder->AddInstantEventWithMetric(100000 + i, i);
      const absl::Time now = WallClock()->TimeNow();
      events[i] = {100000 + i, i, absl::ToUnixMicros(now), i * 3};
    }
    const int64_t before = live_bytes.load();
    peak_bytes = before;
    auto start = std::chrono::steady_clock::now();
    recorder->Flush(/*immediate=*/false);
    flush_ns += std::chrono::duration<double, std::nano>(
                    std::chrono::steady_clock::now() - start)
                    .count();
    peak_extra = std::max(peak_extra, peak_bytes.load() - before);
    serialized = transport->last_size;

    start = std::chrono::steady_clock::now();
    {
      TarnwickRecordBatch batch;
      for (const Event& e : events) {
        Record* record = batch.add_records();
        record->set_event_code(e.code);
        record->mutable_event_details()->set_metric_value(e.value);
        auto* timing = record->mutable_client_timing_info();
        timing->mutable_instant_timing()->set_client_time_usec(e.time_usec);
        timing->set_time_since_session_start_usec(e.since_start_usec);
      }
      batch.mutable_session_info()->set_session_id("abcdefghijklmnopqrstuvwxyzabcdefghij");
      batch.mutable_session_info()->set_client_start_time_usec(1);
      benchmark::DoNotOptimize(batch.SerializePartialAsString());
      floor_ns += std::chrono::duration<double, std::nano>(
                      std::chrono::steady_clock::now() - start)
                      .count();
      // What making the text form at every flush would add.
      start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(batch.DebugString());
      text_ns += std::chrono::duration<double, std::nano>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    }
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["flush_ms"] = flush_ns / n / 1e6;
  state.counters["floor_ms"] = floor_ns / n / 1e6;
  state.counters["ratio"] = flush_ns / floor_ns;
  state.counters["text_ms"] = text_ns / n / 1e6;
  state.counters["peak_MiB"] = static_cast<double>(peak_extra) / (1 << 20);
  state.counters["batch_MiB"] = static_cast<double>(serialized) / (1 << 20);
  state.counters["heap_ratio"] =
      static_cast<double>(peak_extra) / static_cast<double>(serialized);
}
BENCHMARK(BM_Flush100kEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace logging
}  // namespace tarnwick
