/*
 * Builds a log line in a LogMessage, writes it when the message is destroyed, and ends the process
 * for fatal lines and failed checks. The constructor puts the source position into the message's
 * stream, callers append their text, and the destructor hands the finished string to the
 * process-wide writer. That writer is created on first use and published through an atomic
 * pointer. One mutex covers the writing of both lines and stack dumps, so their output doesn't
 * interleave.
 */
#include "ferrun/base/logging.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ferrun/base/internal/default_log_writer.h"
#include "ferrun/base/static_deleter.h"
#include "ferrun/port/processor.h"
#include "ferrun/port/stack_trace.h"

namespace ferrun {
namespace base {
namespace {

std::atomic<port::LogEntryWriter*> g_default_writer{nullptr};

// Never destroyed, so log lines stay safe during process exit.
std::mutex& LogMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

port::LogEntryWriter* DefaultWriter() {
  // Creating the registry creates and registers the writer.
  StaticDeleterDeleter::Get();
  return internal::GetOrCreateDefaultLogWriter();
}

// The part of a source path below "src/", or the whole path.
const char* SourcePath(const char* file) {
  // Keeps the last "src/" that starts a path component: "/w/src/lib/src/a.cc" gives "a.cc", while
  // "mysrc/a.cc" stays whole.
  const char* path = file;
  for (const char* p = std::strstr(file, "src/"); p != nullptr; p = std::strstr(p + 1, "src/")) {
    if (p == file || p[-1] == '/' || p[-1] == '\\') path = p + 4;
  }
  return path;
}

void WriteStackDump(int32_t severity) {
  port::StackTrace trace;
  trace.Capture();
  DefaultWriter()->Write(severity, "Dumping stack:\n" + trace.ToString() + "\n");
}

}  // namespace

namespace internal {

port::LogEntryWriter* GetOrCreateDefaultLogWriter() {
  port::LogEntryWriter* writer = g_default_writer.load(std::memory_order_acquire);
  if (writer != nullptr) return writer;
  port::LogEntryWriter* created = new port::CerrLogEntryWriter();
  // When two threads race, the exchange fails for the loser and loads the winner's pointer into
  // writer, so both return the same object.
  if (!g_default_writer.compare_exchange_strong(writer, created, std::memory_order_acq_rel)) {
    delete created;
    return writer;
  }
  return created;
}

StaticDeleter<port::LogEntryWriter>* NewDefaultLogWriterDeleter() {
  return new StaticDeleter<port::LogEntryWriter>("port::LogEntryWriter*",
                                                 GetOrCreateDefaultLogWriter(), &g_default_writer);
}

void FailCheckNotNull(const char* expression_text) {
  LogMessage(__FILE__, __LINE__, kSeverityFATAL, LogMessage::Ending::kCheckFailed).stream()
      << CheckFailureText("CHECK_NOTNULL", expression_text);
  std::abort();  // not reached: the message aborts
}

}  // namespace internal

LogMessage::LogMessage(const char* file, int line, int32_t severity, Ending ending)
    : severity_(severity), ending_(ending) {
  stream_ << "[" << SourcePath(file) << ":" << line << "] ";
}

LogMessage::~LogMessage() {
  {
    // The inner block frees the mutex before DumpStack locks it again; std::mutex isn't recursive,
    // so holding it longer would deadlock.
    std::lock_guard<std::mutex> lock(LogMutex());
    DefaultWriter()->Write(severity_, stream_.str());
  }
  // Tested first, so a failed check of FATAL severity ends in abort() and doesn't reach the
  // breakpoint.
  if (ending_ == Ending::kCheckFailed) {
    DumpStack(severity_);
    std::abort();
  }
  if (severity_ == kSeverityFATAL) {
    DumpStack(kSeverityFATAL);
    port::Breakpoint();
  }
}

std::string CheckFailureText(const char* check_name, const char* expression_text) {
  return std::string(check_name) + " failed: expression='" + expression_text + "' ";
}

void DumpStack(int32_t severity) {
  std::lock_guard<std::mutex> lock(LogMutex());
  WriteStackDump(severity);
}

}  // namespace base
}  // namespace ferrun
