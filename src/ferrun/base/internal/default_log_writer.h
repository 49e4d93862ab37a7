// default_log_writer.h: the process-wide log-entry writer, for the logging
// front end and the static deleter registry only.

#ifndef FERRUN_BASE_INTERNAL_DEFAULT_LOG_WRITER_H_
#define FERRUN_BASE_INTERNAL_DEFAULT_LOG_WRITER_H_

#include "ferrun/base/static_deleter.h"
#include "ferrun/port/log_entry_writer.h"

namespace ferrun {
namespace base {
namespace internal {

// Returns the process-wide writer, creating and publishing it by
// compare-and-swap when there is none. Does not register it.
port::LogEntryWriter* GetOrCreateDefaultLogWriter();

// Returns a new registry entry, named "port::LogEntryWriter*", that destroys
// the process-wide writer (creating the writer first when needed).
StaticDeleter<port::LogEntryWriter>* NewDefaultLogWriterDeleter();

}  // namespace internal
}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_INTERNAL_DEFAULT_LOG_WRITER_H_
