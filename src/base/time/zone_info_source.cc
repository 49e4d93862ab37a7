// base/time/zone_info_source.cc

#include "base/time/zone_info_source.h"

#include <algorithm>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/strings/strip.h"
#include "absl/strings/string_view.h"
#include "base/time/internal/critical_zoneinfo.h"

namespace base {
namespace {

using time_internal::ZoneInfoEntry;

// Reads one table entry's data; the data is static and never freed.
class ZoneInfoEntrySource : public ZoneInfoSource {
 public:
  explicit ZoneInfoEntrySource(const ZoneInfoEntry& entry)
      : position_(entry.data), end_(entry.data + entry.size) {}

  size_t Read(void* ptr, size_t size) override {
    size = std::min(size, static_cast<size_t>(end_ - position_));
    std::memcpy(ptr, position_, size);
    position_ += size;
    return size;
  }

  int Skip(size_t offset) override {
    position_ += std::min(offset, static_cast<size_t>(end_ - position_));
    return 0;
  }

  // No version hook exists in this build, so the version is always empty.
  std::string Version() const override { return std::string(); }

 private:
  const unsigned char* position_;
  const unsigned char* const end_;
};

// The in-memory table; this build has none.
const ZoneInfoEntry* InMemoryZoneInfo(size_t* count) {
  *count = 0;
  return nullptr;
}

const ZoneInfoEntry* FindEntry(const ZoneInfoEntry* table, size_t count,
                               absl::string_view name) {
  const ZoneInfoEntry* end = table + count;
  const ZoneInfoEntry* it = std::lower_bound(
      table, end, name,
      [](const ZoneInfoEntry& entry, absl::string_view n) { return entry.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

}  // namespace

std::unique_ptr<ZoneInfoSource> ZoneInfoSourceFactory(const std::string& name,
                                                      const DefaultZoneInfoFactory& default_factory) {
  if (name == "Etc/Unknown") return default_factory("Etc/GMT");

  size_t memory_count = 0;
  if (const ZoneInfoEntry* table = InMemoryZoneInfo(&memory_count); table != nullptr) {
    absl::string_view key = name;
    absl::ConsumePrefix(&key, "mem:");
    if (const ZoneInfoEntry* entry = FindEntry(table, memory_count, key)) {
      return std::make_unique<ZoneInfoEntrySource>(*entry);
    }
  }

  if (std::unique_ptr<ZoneInfoSource> source = default_factory(name)) return source;

  absl::string_view key = name;
  absl::ConsumePrefix(&key, "crit:");
  size_t critical_count = 0;
  const ZoneInfoEntry* critical = time_internal::CriticalZoneInfo(&critical_count);
  if (const ZoneInfoEntry* entry = FindEntry(critical, critical_count, key)) {
    ABSL_RAW_LOG(WARNING, "Falling back to critical %s zoneinfo data", entry->name);
    return std::make_unique<ZoneInfoEntrySource>(*entry);
  }
  return nullptr;
}

}  // namespace base

// Replaces the time-zone library's factory hook from load on.
namespace absl {
ABSL_NAMESPACE_BEGIN
namespace time_internal {
namespace cctz_extension {

ZoneInfoSourceFactory zone_info_source_factory = base::ZoneInfoSourceFactory;

}  // namespace cctz_extension

#if defined(__MINGW32__)
// The library's own definition of the hook is a strong symbol on MinGW, in
// the same object as these two members; defining them here keeps that object
// out of the link, so the definition above is the only one.
namespace cctz {
ZoneInfoSource::~ZoneInfoSource() {}
std::string ZoneInfoSource::Version() const { return std::string(); }
}  // namespace cctz
#endif

}  // namespace time_internal
ABSL_NAMESPACE_END
}  // namespace absl
