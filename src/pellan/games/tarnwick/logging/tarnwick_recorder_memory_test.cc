// Heap use of a recorder whose callers change its state over and over. The
// program counts every byte allocated through operator new, so it runs on
// its own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "pellan/games/tarnwick/logging/histogram_bucket_table.h"
#include "pellan/games/tarnwick/logging/tarnwick_record_manager.h"
#include "pellan/games/tarnwick/logging/tarnwick_recorder.h"
#include "pellan/games/tarnwick/logging/testing/recording_transport.h"
#include "tamsk/testing/simulated_clock.h"

namespace {

// Bytes allocated through operator new and not yet freed.
std::atomic<int64_t> live_bytes{0};

// Each block starts with its size, kept in a header that preserves the
// alignment of what follows.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) noexcept {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  live_bytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return static_cast<char*>(block) + kHeader;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  live_bytes.fetch_sub(static_cast<int64_t>(*static_cast<std::size_t*>(block)),
                       std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace tarnwick {
namespace logging {
namespace {

TEST(TarnwickRecorderMemoryTest, StateChangesKeepTheHeapFlat) {
  constexpr int kChanges = 1000000;
  constexpr int kCheckEvery = 100000;
  constexpr int64_t kAllowedGrowth = 64 * 1024;

  tamsk::testing::SimulatedClock clock;
  auto recorder = std::make_unique<TarnwickRecorder>(
      std::make_unique<TarnwickRecordManager>(),
      std::make_unique<MetricsQueue>(
          GetHistogramBucketTable(),
          pellan::games::metricsrecorder::SummarizedOptionsTable()),
      std::make_shared<testing::RecordingTransport>(), &clock, &clock);

  // Every way a caller replaces or merges state, in turn.
  auto change = [&recorder](int i) {
    switch (i % 4) {
      case 0: {
        SessionInvariants os;
        os.mutable_os()->set_os_version(absl::StrCat(i));
        recorder->MergeSessionInvariants(os);
        break;
      }
      case 1: {
        GlobalState state;
        state.set_emulator_refresh_rate(i);
        recorder->MergeGlobalState(state);
        break;
      }
      case 2: {
        auto invariants = std::make_unique<SessionInvariants>();
        invariants->mutable_cpu()->set_num_cores(i);
        recorder->StartNewSession(std::move(invariants), /*flush_first=*/false);
        break;
      }
      case 3:
        recorder->StartNewSession(nullptr, /*flush_first=*/false);
        break;
    }
  };
  for (int i = 0; i < 1000; ++i) change(i);
  const int64_t baseline = live_bytes.load();
  for (int i = 1000; i < kChanges; ++i) {
    change(i);
    if (i % kCheckEvery == 0) {
      ASSERT_LT(live_bytes.load() - baseline, kAllowedGrowth) << "after " << i;
    }
  }
  EXPECT_LT(live_bytes.load() - baseline, kAllowedGrowth);
  recorder->Shutdown();
}

}  // namespace
}  // namespace logging
}  // namespace tarnwick
