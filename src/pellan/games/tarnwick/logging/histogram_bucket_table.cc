// pellan/games/tarnwick/logging/histogram_bucket_table.cc

#include "pellan/games/tarnwick/logging/histogram_bucket_table.h"

#include <cstdint>
#include <vector>

namespace tarnwick {
namespace logging {
namespace {

using ::pellan::games::metricsrecorder::HistogramBuckets;
using ::pellan::games::metricsrecorder::HistogramBucketTable;
using ::pellan::games::metricsrecorder::MakeExponentialBuckets;

constexpr int64_t kEmulatorMainProcessCpuUsage = 10001;
constexpr int64_t kEmulatorNetworkTxRate = 10005;
constexpr int64_t kEmulatorNetworkRxRate = 10006;
constexpr int64_t kEmulatorFrameTime = 10008;

// Frame times in milliseconds: every value to 34, then ever wider steps up
// to 1000, and one last bucket from 1000 to 2000.
HistogramBuckets FrameTimeBuckets() {
  // Makes 86 bounds, hence 85 buckets: 35 from 0 to 34, 8 from 36 to 50, 25 from 54 to 150, 17
  // from 200 to 1000, and 2000. Each loop starts one of its own steps past the last bound before
  // it (34 then 36, 50 then 54, 150 then 200), so the bounds rise strictly and none repeats.
  std::vector<int64_t> bounds;
  for (int64_t b = 0; b <= 34; ++b) bounds.push_back(b);
  for (int64_t b = 36; b <= 50; b += 2) bounds.push_back(b);
  for (int64_t b = 54; b <= 150; b += 4) bounds.push_back(b);
  for (int64_t b = 200; b <= 1000; b += 50) bounds.push_back(b);
  bounds.push_back(2000);
  return HistogramBuckets(std::move(bounds));
}

HistogramBucketTable* BuildTable() {
  auto* table = new HistogramBucketTable();
  table->reserve(4);
  table->emplace(kEmulatorMainProcessCpuUsage,
                 MakeExponentialBuckets(49, 2, 2, 100));
  table->emplace(kEmulatorNetworkTxRate,
                 MakeExponentialBuckets(50, 1000, 1000, 150000));
  table->emplace(kEmulatorNetworkRxRate,
                 MakeExponentialBuckets(50, 1000, 1000, 150000));
  table->emplace(kEmulatorFrameTime, FrameTimeBuckets());
  return table;
}

}  // namespace

const HistogramBucketTable& GetHistogramBucketTable() {
  // The static is a plain pointer, so no destructor runs at process exit and the returned
  // reference stays valid for threads that still run then.
  static const HistogramBucketTable* const table = BuildTable();
  return *table;
}

}  // namespace logging
}  // namespace tarnwick
