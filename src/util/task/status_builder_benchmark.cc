// Passing statuses on: the OK path takes no heap memory, error spaces are
// found without locking once the registry is frozen.

#include <cerrno>

#include "benchmark/benchmark.h"
#include "util/task/error_space.h"
#include "util/task/status.h"
#include "util/task/status_builder.h"

namespace util {
namespace {

void BM_PassOnOkStatus(benchmark::State& state) {
  for (auto _ : state) {
    absl::Status status = StatusBuilder(absl::OkStatus(), SourceLocation("bench.cc", 1))
                          << "never joined " << 42;
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_PassOnOkStatus);

void BM_PassOnErrorWithMessage(benchmark::State& state) {
  for (auto _ : state) {
    absl::Status status =
        StatusBuilder(MakeErrorSpaceStatus(PosixErrorSpace(), EIO, "read"),
                      SourceLocation("bench.cc", 2))
        << "offset " << 4096;
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_PassOnErrorWithMessage);

void BM_FindErrorSpace(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindErrorSpace("util::PosixErrorSpace"));
  }
}
BENCHMARK(BM_FindErrorSpace)->Threads(1)->Threads(8);

}  // namespace
}  // namespace util
