// base/time/internal/critical_zoneinfo.h
//
// Zone data compiled into the binary, served when the platform has no zone
// files for a zone. Tables of zones are sorted by name in byte order.

#ifndef BASE_TIME_INTERNAL_CRITICAL_ZONEINFO_H_
#define BASE_TIME_INTERNAL_CRITICAL_ZONEINFO_H_

#include <cstddef>

namespace base {
namespace time_internal {

// One zone of a table: its name, its TZif data and the data's size.
struct ZoneInfoEntry {
  const char* name;
  const unsigned char* data;
  size_t size;
};

// The built-in zones (America/Los_Angeles); sets `*count`.
const ZoneInfoEntry* CriticalZoneInfo(size_t* count);

}  // namespace time_internal
}  // namespace base

#endif  // BASE_TIME_INTERNAL_CRITICAL_ZONEINFO_H_
