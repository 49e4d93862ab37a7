// pellan/games/tarnwick/logging/batch_split.h
//
// Serializes a `TarnwickRecordBatch` as one or more batches of bounded size.
// Every part carries the whole batch apart from its records (session,
// invariants, global state) and a run of the records, in their order; a
// record that cannot fit any part is dropped alone, with an ERROR line that
// counts the records dropped for their size so far in the process.
//
//   std::vector<std::string> parts = SerializeInParts(std::move(batch), kMaxBatchBytes);
//   for (const std::string& part : parts) transport->Send(part, options);

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_BATCH_SPLIT_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_BATCH_SPLIT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "pellan/games/tarnwick/logging/schema_types.h"

namespace tarnwick {
namespace logging {

// Largest serialized batch the recorder hands to a transport: it leaves a
// mebibyte of an upload's 32 MiB for the envelope of the log event and of
// the request.
inline constexpr uint64_t kMaxBatchBytes = uint64_t{31} << 20;

// The serialized parts of `batch`, each at most `max_bytes` long. Returns
// one part when the whole batch fits, none when every record was dropped.
std::vector<std::string> SerializeInParts(TarnwickRecordBatch batch, uint64_t max_bytes);

// Logs at ERROR that a record of `event_code` taking `bytes` in a batch is
// dropped because no batch of at most `max_bytes` holds it, with the count
// of records so dropped in the process.
void LogRecordDroppedForSize(int64_t event_code, uint64_t bytes, uint64_t max_bytes);

}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_BATCH_SPLIT_H_
