// base/log_file_flags.h
//
// Flags of the log-file writer: `log_dir`, where log files go (its default
// comes from the environment variable QUENBY_LOG_DIR, else TEST_TMPDIR, else
// empty), and `log_link`, where links to them go. Also the switch that tells
// the writer whether to write files at all.

#ifndef BASE_LOG_FILE_FLAGS_H_
#define BASE_LOG_FILE_FLAGS_H_

#include <string>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(std::string, log_dir);
ABSL_DECLARE_FLAG(std::string, log_link);

namespace base {

// The default of `log_dir`: QUENBY_LOG_DIR when set and not empty, else
// TEST_TMPDIR under the same rule, else empty.
std::string DefaultLogDir();

// Whether log files are to be written (true at load). Logging everything to
// standard error turns files off.
bool ShouldWriteLogFiles();
void SetLogToStderr(bool to_stderr);

}  // namespace base

#endif  // BASE_LOG_FILE_FLAGS_H_
