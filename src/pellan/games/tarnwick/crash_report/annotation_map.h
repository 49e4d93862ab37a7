// pellan/games/tarnwick/crash_report/annotation_map.h
//
// Annotations as the crash handler object keeps them: UTF-8 key to UTF-8
// value.

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_ANNOTATION_MAP_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_ANNOTATION_MAP_H_

#include <string>

#include "absl/container/flat_hash_map.h"

namespace crash_reporter {

using AnnotationMap = absl::flat_hash_map<std::string, std::string>;

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_ANNOTATION_MAP_H_
