// pellan/games/tarnwick/logging/schema_types.h
//
// Short names, inside tarnwick::logging, for the record-schema messages the
// recorder works with.

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_SCHEMA_TYPES_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_SCHEMA_TYPES_H_

#include "logs/proto/wireless/kestrine/pellan/tarnwick/tarnwick_records.pb.h"

namespace tarnwick {
namespace logging {

using GlobalState = ::wireless_kestrine_pellan_tarnwick::GlobalState;
using Record = ::wireless_kestrine_pellan_tarnwick::Record;
using RecordDetails = ::wireless_kestrine_pellan_tarnwick::RecordDetails;
using SessionInvariants = ::wireless_kestrine_pellan_tarnwick::SessionInvariants;
using TarnwickRecordBatch = ::wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch;

}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_SCHEMA_TYPES_H_
