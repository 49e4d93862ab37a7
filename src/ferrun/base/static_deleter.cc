#include "ferrun/base/static_deleter.h"

#include <cstdlib>

#include "ferrun/base/internal/default_log_writer.h"
#include "ferrun/base/internal/publish_once.h"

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
  if (g_torn_down.load(std::memory_order_acquire)) return g_registry.load(std::memory_order_acquire);

  StaticDeleter<port::LogEntryWriter>* writer_entry = nullptr;
  return internal::PublishOnce(
      &g_registry,
      [&writer_entry] {
        auto* created = new StaticDeleterDeleter();
        // The log-entry writer becomes the first entry, so it is destroyed last.
        writer_entry = internal::NewDefaultLogWriterDeleter();
        created->Register(writer_entry);
        return created;
      },
      [&writer_entry](StaticDeleterDeleter* lost) {
        // The winner registered the same writer: this copy must not delete it.
        writer_entry->Disown();
        delete lost;
      },
      [](StaticDeleterDeleter* published) {
        published->AddReference();
        std::atexit(&ReleaseRegistryAtExit);
      });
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
