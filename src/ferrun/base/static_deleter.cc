#include "ferrun/base/static_deleter.h"

#include <cstdlib>

#include "ferrun/base/internal/default_log_writer.h"

namespace ferrun {
namespace base {
namespace {

std::atomic<StaticDeleterDeleter*> g_registry{nullptr};
std::atomic<bool> g_torn_down{false};

// Releases the static reference at exit, which destroys the registry.
void ReleaseRegistryAtExit() {
  g_torn_down.store(true, std::memory_order_release);
  StaticDeleterDeleter* registry = g_registry.exchange(nullptr, std::memory_order_acq_rel);
  if (registry != nullptr) registry->RemoveReference();
}

}  // namespace

StaticDeleterDeleter* StaticDeleterDeleter::Get() {
  StaticDeleterDeleter* registry = g_registry.load(std::memory_order_acquire);
  if (registry != nullptr || g_torn_down.load(std::memory_order_acquire)) return registry;

  StaticDeleterDeleter* created = new StaticDeleterDeleter();
  // The log-entry writer becomes the first entry, so it is destroyed last.
  StaticDeleter<port::LogEntryWriter>* writer_entry = internal::NewDefaultLogWriterDeleter();
  created->Register(writer_entry);
  if (!g_registry.compare_exchange_strong(registry, created, std::memory_order_acq_rel)) {
    // The winner registered the same writer: this copy must not delete it.
    writer_entry->Disown();
    delete created;
    return registry;
  }
  created->AddReference();
  std::atexit(&ReleaseRegistryAtExit);
  return created;
}

StaticDeleterDeleter::~StaticDeleterDeleter() {
  for (;;) {
    StaticDeleterBase* entry = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (entries_.empty()) break;
      entry = entries_.back();
      entries_.pop_back();
    }
    delete entry;  // null entries are skipped by delete itself
  }
}

void StaticDeleterDeleter::Register(StaticDeleterBase* deleter) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(deleter);
}

std::vector<std::string> StaticDeleterDeleter::Names() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (StaticDeleterBase* entry : entries_) {
    if (entry != nullptr) names.push_back(entry->name());
  }
  return names;
}

}  // namespace base
}  // namespace ferrun
