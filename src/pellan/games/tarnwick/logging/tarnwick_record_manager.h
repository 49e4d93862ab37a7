// pellan/games/tarnwick/logging/tarnwick_record_manager.h
//
// `TarnwickRecordManager` writes queue items as `Record`s of a
// `TarnwickRecordBatch`: event code, timing (wall-clock microseconds and time
// since session start) and details. It keeps no state, so concurrent
// flushes may share it.

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_TARNWICK_RECORD_MANAGER_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_TARNWICK_RECORD_MANAGER_H_

#include "pellan/games/metricsrecorder/record_manager.h"
#include "pellan/games/tarnwick/logging/schema_types.h"

namespace tarnwick {
namespace logging {

class TarnwickRecordManager final
    : public pellan::games::metricsrecorder::RecordManager<TarnwickRecordBatch,
                                                           RecordDetails> {
 public:
  using Instant = pellan::games::metricsrecorder::InstantItem<RecordDetails>;
  using Elapsed = pellan::games::metricsrecorder::ElapsedItem<RecordDetails>;
  using Histogram = pellan::games::metricsrecorder::HistogramItem<RecordDetails>;
  using Summarized =
      pellan::games::metricsrecorder::SummarizedItem<RecordDetails>;

  // A batch with the session's id and start time, and a copy of its
  // invariants when they serialize to more than zero bytes.
  TarnwickRecordBatch CreateBatch(
      const pellan::games::metricsrecorder::Session* session) override;
  // Descriptor and metric value go into the details, then the item's own
  // details are merged over them; instant timing.
  void AddInstantRecord(const Instant& item, TarnwickRecordBatch* batch) override;
  // Descriptor only (the item's details are not carried); elapsed timing
  // from the start time over the steady length, a negative length as 0.
  void AddElapsedRecord(const Elapsed& item, TarnwickRecordBatch* batch) override;
  // As an instant record, plus one bucket per bucket with a positive count.
  void AddHistogramRecord(const Histogram& item,
                          TarnwickRecordBatch* batch) override;
  // As an instant record, plus the statistics.
  void AddSummarizedRecord(const Summarized& item,
                           TarnwickRecordBatch* batch) override;
  // As an elapsed record, plus the counter's count.
  void AddHighFrequencyRecord(const Elapsed& item,
                              TarnwickRecordBatch* batch) override;
  void SetGlobalState(const google::protobuf::Message& global_state,
                      TarnwickRecordBatch* batch) override;
};

}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_TARNWICK_RECORD_MANAGER_H_
