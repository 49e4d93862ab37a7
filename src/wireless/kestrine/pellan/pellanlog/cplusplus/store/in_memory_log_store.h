// wireless/kestrine/pellan/pellanlog/cplusplus/store/in_memory_log_store.h
//
// `InMemoryLogStore` keeps log events in process memory. Stores are
// process-wide: `GetOrCreate` returns the one store of a log context,
// found by a hash of the context's serialization, so every transport of the
// same context shares it. Stores are never destroyed.
//
//   InMemoryLogStore::Options options;
//   options.log_context.set_log_source(LogSourceEnum::TARNWICK_RECORDER);
//   options.batch_limit = 1000;
//   absl::StatusOr<InMemoryLogStore*> store = InMemoryLogStore::GetOrCreate(options);

#ifndef WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_STORE_IN_MEMORY_LOG_STORE_H_
#define WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_STORE_IN_MEMORY_LOG_STORE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/proto/log_context.pb.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/store/log_store.h"
#include "wireless/kestrine/pellan/pellanlog/proto/clientanalytics.pb.h"

namespace wireless_kestrine_pellan_pellanlog {

// The batch that `InMemoryLogStore::Read` returns: copies of the events and
// the store id of each.
class InMemoryLogEventSet : public LogEventSet {
 public:
  // `log_events` and `ids` must have the same length; a mismatch is a fatal
  // error.
  InMemoryLogEventSet(std::vector<LogEvent> log_events, std::vector<int32_t> ids);

  const std::vector<LogEvent>& log_events() const override { return log_events_; }
  // Always empty: this store keeps parsed events only.
  const std::vector<std::string>& serialized_log_events() const override {
    return serialized_log_events_;
  }
  // The store id of each event, in the order of `log_events()`.
  const std::vector<int32_t>& ids() const { return ids_; }

 private:
  std::vector<LogEvent> log_events_;
  std::vector<int32_t> ids_;
  std::vector<std::string> serialized_log_events_;
};

class InMemoryLogStore : public LogStore {
 public:
  struct Options {
    cplusplus::proto::LogContext log_context;
    // Largest number of events one `Read` returns, taken as unsigned; a
    // limit of 0 still yields one event.
    int32_t batch_limit = 0;
  };

  // Returns the process-wide store of `options.log_context`, creating it on
  // first use. When it exists, its batch limit becomes `options.batch_limit`.
  // The caller does not own the store. Always succeeds.
  static absl::StatusOr<InMemoryLogStore*> GetOrCreate(const Options& options);

  InMemoryLogStore(const InMemoryLogStore&) = delete;
  InMemoryLogStore& operator=(const InMemoryLogStore&) = delete;

  absl::Status Write(std::unique_ptr<LogEvent> event) override;
  using LogStore::Read;
  absl::StatusOr<std::unique_ptr<LogEventSet>> Read(uint64_t byte_limit) override;
  cplusplus::proto::LogContext GetLogContext() override;
  void Delete(std::unique_ptr<LogEventSet> batch) override;

  // The number of events held and their serialized bytes.
  struct Contents {
    int64_t events = 0;
    uint64_t bytes = 0;
  };
  Contents GetContents();

 private:
  explicit InMemoryLogStore(const Options& options);

  // Takes the batch limit of `options` when its context serializes like the
  // stored one; otherwise logs the collision and keeps the old settings.
  void UpdateConfig(const Options& options);

  absl::Mutex mutex_;
  cplusplus::proto::LogContext log_context_ ABSL_GUARDED_BY(mutex_);
  int32_t batch_limit_ ABSL_GUARDED_BY(mutex_);
  int32_t next_id_ ABSL_GUARDED_BY(mutex_) = 0;
  std::map<int32_t, std::unique_ptr<LogEvent>> events_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace wireless_kestrine_pellan_pellanlog

#endif  // WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_STORE_IN_MEMORY_LOG_STORE_H_
