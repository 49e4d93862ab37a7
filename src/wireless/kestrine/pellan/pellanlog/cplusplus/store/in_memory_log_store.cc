/*
 * Holds log events in a map ordered by id and hands them out in batches. Write assigns the next
 * id, Read copies events from the lowest id upwards until a count or byte limit is met, and Delete
 * erases exactly the ids recorded in a batch. Events stay in place between Read and Delete, so a
 * batch that is never deleted is read again.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/store/in_memory_log_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "tlog/check.h"
#include "tlog/log.h"

// farmhash.h declares only the forms that pick a variant by CPU features;
// the registry key is the xo variant's hash, which the library exports.
namespace farmhashxo {
uint64_t Hash64(const char* s, size_t len);
}  // namespace farmhashxo

namespace wireless_kestrine_pellan_pellanlog {
namespace {

using ::wireless_kestrine_pellan_pellanlog::cplusplus::proto::LogContext;

// Where both locks are needed, this mutex is taken before a store's own `mutex_`; keep that order
// to avoid deadlock.
struct Registry {
  absl::Mutex mutex;
  absl::flat_hash_map<std::string, std::unique_ptr<InMemoryLogStore>> stores
      ABSL_GUARDED_BY(mutex);
};

Registry& GetRegistry() {
  // Allocated once and never freed, so store pointers stay usable even while other static objects
  // are destroyed at exit.
  static Registry* const registry = new Registry;
  return *registry;
}

// The id after `id`: ids grow by one and start again at 0 after the largest.
int32_t NextId(int32_t id) { return id == std::numeric_limits<int32_t>::max() ? 0 : id + 1; }

// The key is only a 64-bit hash in decimal, so different contexts could share one. UpdateConfig
// therefore compares the full serializations.
std::string RegistryKey(const LogContext& log_context) {
  const std::string bytes = log_context.SerializeAsString();
  return absl::StrCat(farmhashxo::Hash64(bytes.data(), bytes.size()) ^ 0x5b);
}

}  // namespace

InMemoryLogEventSet::InMemoryLogEventSet(std::vector<LogEvent> log_events,
                                         std::vector<int32_t> ids)
    : log_events_(std::move(log_events)), ids_(std::move(ids)) {
  CHECK(log_events_.size() == ids_.size())
      << "The size of log_event does not march the size of ids";
}

absl::StatusOr<InMemoryLogStore*> InMemoryLogStore::GetOrCreate(const Options& options) {
  Registry& registry = GetRegistry();
  absl::MutexLock lock(&registry.mutex);
  // Indexing inserts a null slot for a new key, which is how first use is recognized below.
  // Rehashing may move the slot but not the store it owns, so the returned pointer stays valid.
  std::unique_ptr<InMemoryLogStore>& slot = registry.stores[RegistryKey(options.log_context)];
  if (slot != nullptr) {
    slot->UpdateConfig(options);
  } else {
    // The constructor is private, so std::make_unique cannot call it.
    slot.reset(new InMemoryLogStore(options));
  }
  return slot.get();
}

InMemoryLogStore::InMemoryLogStore(const Options& options)
    : log_context_(options.log_context), batch_limit_(options.batch_limit) {}

void InMemoryLogStore::UpdateConfig(const Options& options) {
  absl::MutexLock lock(&mutex_);
  if (options.log_context.SerializeAsString() != log_context_.SerializeAsString()) {
    LOG(ERROR) << "Updating a log store config with different log context.";
    return;
  }
  log_context_ = options.log_context;
  batch_limit_ = options.batch_limit;
}

absl::Status InMemoryLogStore::Write(std::unique_ptr<LogEvent> event) {
  absl::MutexLock lock(&mutex_);
  // Once ids have wrapped around, skip those of events still held, so that
  // no write replaces or drops a stored event.
  while (events_.count(next_id_) != 0) next_id_ = NextId(next_id_);
  const int32_t id = next_id_;
  next_id_ = NextId(next_id_);
  events_.emplace(id, std::move(event));
  return absl::OkStatus();
}

absl::StatusOr<std::unique_ptr<LogEventSet>> InMemoryLogStore::Read(uint64_t byte_limit) {
  absl::ReaderMutexLock lock(&mutex_);
  if (events_.empty()) return std::unique_ptr<LogEventSet>();
  // Going through uint32_t turns -1 into 4294967295, in effect no limit.
  const uint64_t limit = static_cast<uint32_t>(batch_limit_);
  const uint64_t n = std::min<uint64_t>(events_.size(), limit);
  std::vector<LogEvent> log_events;
  std::vector<int32_t> ids;
  // With a limit of 0, `n` is 0 but one event is still returned.
  log_events.reserve(std::max<uint64_t>(n, 1));
  ids.reserve(std::max<uint64_t>(n, 1));
  uint64_t bytes = 0;
  for (const auto& [id, event] : events_) {
    const uint64_t size = event->ByteSizeLong() + kFramingBytes;
    // The first event is exempt, so an oversized one cannot block the store. With a limit of 150
    // and sizes 100 and 60, the second is left out because 60 exceeds the remaining 50.
    if (!log_events.empty() && size > byte_limit - bytes) break;
    // Capping the sum at the limit keeps the subtraction above from wrapping around after an
    // oversized first event.
    bytes += std::min(size, byte_limit - bytes);
    log_events.push_back(*event);
    ids.push_back(id);
    if (log_events.size() >= n) break;
  }
  return std::unique_ptr<LogEventSet>(
      new InMemoryLogEventSet(std::move(log_events), std::move(ids)));
}

InMemoryLogStore::Contents InMemoryLogStore::GetContents() {
  absl::ReaderMutexLock lock(&mutex_);
  Contents contents;
  for (const auto& [id, event] : events_) {
    ++contents.events;
    // Framing is not counted here, unlike in Read.
    contents.bytes += event->ByteSizeLong();
  }
  return contents;
}

LogContext InMemoryLogStore::GetLogContext() {
  absl::ReaderMutexLock lock(&mutex_);
  return log_context_;
}

void InMemoryLogStore::Delete(std::unique_ptr<LogEventSet> batch) {
  // The cast also yields null for a null batch, which is then logged and ignored.
  const auto* in_memory = dynamic_cast<const InMemoryLogEventSet*>(batch.get());
  if (in_memory == nullptr) {
    LOG(ERROR) << "Ignoring a log event set that was not read from an in-memory log store.";
    return;
  }
  absl::MutexLock lock(&mutex_);
  // Erasing an id that is already gone does nothing, so overlapping batches may both be deleted.
  for (int32_t id : in_memory->ids()) events_.erase(id);
}

}  // namespace wireless_kestrine_pellan_pellanlog
