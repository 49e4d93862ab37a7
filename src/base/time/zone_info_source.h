// base/time/zone_info_source.h
//
// The factory through which Abseil's time-zone library reads zone data. It is
// the initial value of the library's factory hook, so it is in place from
// load on without any call. Besides the platform's zone files (the library's
// default factory) it serves:
//  - "Etc/Unknown" as "Etc/GMT";
//  - zones of an in-memory table (none in this build), optionally named with
//    a "mem:" prefix;
//  - as a last resort, when the platform has no data for it, the zone
//    compiled into the binary (America/Los_Angeles, also as
//    "crit:America/Los_Angeles"), logging a warning.

#ifndef BASE_TIME_ZONE_INFO_SOURCE_H_
#define BASE_TIME_ZONE_INFO_SOURCE_H_

#include <functional>
#include <memory>
#include <string>

#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"

namespace base {

using ZoneInfoSource = absl::time_internal::cctz::ZoneInfoSource;
using DefaultZoneInfoFactory =
    std::function<std::unique_ptr<ZoneInfoSource>(const std::string& name)>;

// Returns the data source of the zone `name`, or null when no source knows
// it; `default_factory` reads the platform's zone files.
std::unique_ptr<ZoneInfoSource> ZoneInfoSourceFactory(const std::string& name,
                                                      const DefaultZoneInfoFactory& default_factory);

}  // namespace base

#endif  // BASE_TIME_ZONE_INFO_SOURCE_H_
