// base/init_quenby.h
//
// The process-start flags and the two module initializers that mark the
// phases of command-line parsing ("command_line_flags_parsing" and
// "command_line_flags_parsed", type "module"), registered at load. Other
// modules name these initializers as prerequisites; only the process
// initializer may run them.

#ifndef BASE_INIT_QUENBY_H_
#define BASE_INIT_QUENBY_H_

#include <cstdint>
#include <string>

extern std::string FLAGS_uid;
extern std::string FLAGS_gid;
extern int32_t FLAGS_nice_priority_level;
extern bool FLAGS_syslog_on_start;
extern std::string FLAGS_data_version;
extern int32_t FLAGS_temp_bad_calls_before_init_quenby_returns_action;
extern int32_t FLAGS_temp_grandfathered_bad_calls_before_init_quenby_returns_action;

namespace base {

// Bodies of the two initializers. Each ends the process unless the process
// initializer is in the matching phase of command-line parsing.
void CommandLineFlagsParsingInitializer();
void CommandLineFlagsParsedInitializer();

}  // namespace base

#endif  // BASE_INIT_QUENBY_H_
