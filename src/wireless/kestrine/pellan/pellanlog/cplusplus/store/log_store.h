// wireless/kestrine/pellan/pellanlog/cplusplus/store/log_store.h
//
// `LogStore` holds converted log events between the moment a logger writes
// them and the moment an uploader has delivered them. A `Read` hands out a
// `LogEventSet` with copies of the oldest events; the events stay in the
// store until that exact set is passed back to `Delete`.

#ifndef WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_STORE_LOG_STORE_H_
#define WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_STORE_LOG_STORE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/proto/log_context.pb.h"
#include "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.pb.h"

namespace wireless_kestrine_pellan_pellanlog {

// A batch of events read from a store.
class LogEventSet {
 public:
  virtual ~LogEventSet() = default;

  // Copies of the events of the batch, oldest first.
  virtual const std::vector<LogEvent>& log_events() const = 0;

  // Events of the batch that are kept in serialized form.
  virtual const std::vector<std::string>& serialized_log_events() const = 0;
};

class LogStore {
 public:
  virtual ~LogStore() = default;

  // Takes ownership of `event` and stores it after every earlier event.
  virtual absl::Status Write(std::unique_ptr<LogEvent> event) = 0;

  // Returns a batch of the oldest events, at most the store's batch limit,
  // or an empty pointer when the store holds no event. Does not change the
  // store: a second `Read` before `Delete` returns the same events.
  absl::StatusOr<std::unique_ptr<LogEventSet>> Read() { return Read(kNoByteLimit); }

  // As `Read`, but stops before the event that would bring the batch's
  // bytes over `byte_limit`; each event counts as its serialized size plus
  // `kFramingBytes`. The oldest event always comes, whatever its size, so
  // a batch over the limit holds exactly one event.
  virtual absl::StatusOr<std::unique_ptr<LogEventSet>> Read(uint64_t byte_limit) = 0;

  // Bytes added to each event's size by `Read`: room for the tag and length
  // that frame the event inside a request.
  static constexpr uint64_t kFramingBytes = 16;
  static constexpr uint64_t kNoByteLimit = ~uint64_t{0};

  // Returns a copy of the log context that every request built from this
  // store's events carries.
  virtual cplusplus::proto::LogContext GetLogContext() = 0;

  // Removes exactly the events of `batch`, which must come from `Read` of
  // this store. Events written after that `Read` stay.
  virtual void Delete(std::unique_ptr<LogEventSet> batch) = 0;
};

}  // namespace wireless_kestrine_pellan_pellanlog

#endif  // WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_STORE_LOG_STORE_H_
