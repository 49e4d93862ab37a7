// pellan/games/tarnwick/logging/histogram_bucket_table.h
//
// The bucket templates of the four event codes that the recorder counts as
// histograms: CPU use (10001), network send and receive rates (10005, 10006)
// and frame time (10008).

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_HISTOGRAM_BUCKET_TABLE_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_HISTOGRAM_BUCKET_TABLE_H_

#include "pellan/games/metricsrecorder/histogram_buckets.h"

namespace tarnwick {
namespace logging {

// Returns the process-wide table, built on the first call (safe under
// concurrent first calls) and never changed or freed.
const pellan::games::metricsrecorder::HistogramBucketTable&
GetHistogramBucketTable();

}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_HISTOGRAM_BUCKET_TABLE_H_
