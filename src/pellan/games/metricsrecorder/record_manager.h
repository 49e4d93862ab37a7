// pellan/games/metricsrecorder/record_manager.h
//
// `RecordManager<Batch, Details>` turns queue items into the records of one
// batch, so that queue and batch logic do not depend on the record schema.
// Each record-adding operation appends exactly one record to the batch.
// Called only by batch building, on the flushing thread, once per record;
// the batch it is handed is headed by the session but holds no earlier
// records, since batch building writes each record out as soon as it is
// added.

#ifndef PELLAN_GAMES_METRICSRECORDER_RECORD_MANAGER_H_
#define PELLAN_GAMES_METRICSRECORDER_RECORD_MANAGER_H_

#include "google/protobuf/message.h"
#include "pellan/games/metricsrecorder/histogram_buckets.h"
#include "pellan/games/metricsrecorder/queue_items.h"
#include "pellan/games/metricsrecorder/session.h"
#include "pellan/games/metricsrecorder/statistics.pb.h"

namespace pellan {
namespace games {
namespace metricsrecorder {

// A histogram entry stamped at flush time.
template <typename Details>
struct HistogramItem {
  InstantItem<Details> header;
  HistogramBuckets buckets;
};

// A summarized entry stamped at flush time, with its extracted statistics.
template <typename Details>
struct SummarizedItem {
  InstantItem<Details> header;
  StatisticsProto statistics;
};

template <typename Batch, typename Details>
class RecordManager {
 public:
  virtual ~RecordManager() = default;

  // Returns a new batch headed by `session` (which must not be null).
  virtual Batch CreateBatch(const Session* session) = 0;
  virtual void AddInstantRecord(const InstantItem<Details>& item,
                                Batch* batch) = 0;
  virtual void AddElapsedRecord(const ElapsedItem<Details>& item,
                                Batch* batch) = 0;
  virtual void AddHistogramRecord(const HistogramItem<Details>& item,
                                  Batch* batch) = 0;
  virtual void AddSummarizedRecord(const SummarizedItem<Details>& item,
                                   Batch* batch) = 0;
  virtual void AddHighFrequencyRecord(const ElapsedItem<Details>& item,
                                      Batch* batch) = 0;
  // Puts a copy of `global_state` into the batch.
  virtual void SetGlobalState(const google::protobuf::Message& global_state,
                              Batch* batch) = 0;
};

}  // namespace metricsrecorder
}  // namespace games
}  // namespace pellan

#endif  // PELLAN_GAMES_METRICSRECORDER_RECORD_MANAGER_H_
