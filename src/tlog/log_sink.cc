// tlog/log_sink.cc
//
// The sink registry and the dispatch of entries to their destinations.

#include "tlog/log_sink.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "tlog/globals.h"
#include "tlog/internal/output.h"

namespace tlog {
namespace {

struct Registry {
  absl::Mutex mutex;
  std::vector<LogSink*> sinks ABSL_GUARDED_BY(mutex);
};

Registry& GetRegistry() {
  // Leaking it keeps the registry usable for code that logs while static objects are being
  // destroyed.
  static Registry* const registry = new Registry;  // never destroyed
  return *registry;
}

// Set while this thread is inside a sink, so that a sink that logs cannot
// deadlock on the registry.
thread_local bool in_sink = false;

void WriteToStderr(absl::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void AddLogSink(LogSink* sink) {
  Registry& registry = GetRegistry();
  absl::MutexLock lock(&registry.mutex);
  if (std::find(registry.sinks.begin(), registry.sinks.end(), sink) != registry.sinks.end()) {
    // Written directly, since a LOG statement here would try to lock the mutex that this thread
    // already holds.
    WriteToStderr("tlog: log sink added twice\n");
    std::abort();
  }
  registry.sinks.push_back(sink);
}

void RemoveLogSink(LogSink* sink) {
  Registry& registry = GetRegistry();
  // Sinks are called under the shared lock, so the exclusive lock waits for calls in progress;
  // once this returns, the sink can be destroyed. Must not be called from inside a sink, whose
  // thread already holds the shared lock.
  absl::MutexLock lock(&registry.mutex);
  registry.sinks.erase(std::remove(registry.sinks.begin(), registry.sinks.end(), sink),
                       registry.sinks.end());
}

void FlushLogSinks() {
  std::fflush(stderr);
  // A fatal message raised inside a sink arrives here with the registry already locked by this
  // thread.
  if (in_sink) return;
  Registry& registry = GetRegistry();
  absl::ReaderMutexLock lock(&registry.mutex);
  in_sink = true;
  for (LogSink* sink : registry.sinks) sink->Flush();
  in_sink = false;
}

namespace log_internal {

void SendToDestinations(const LogEntry& entry) {
  const bool to_stderr = entry.log_severity() >= StderrThreshold();
  if (to_stderr) WriteToStderr(entry.text_message_with_prefix_and_newline());
  WriteToDebugger(entry);
  if (in_sink) {
    // An entry logged inside a sink reaches no sink, so it is written here even below the
    // threshold; the test avoids writing it twice.
    if (!to_stderr) WriteToStderr(entry.text_message_with_prefix_and_newline());
    return;
  }
  Registry& registry = GetRegistry();
  // Shared, so several threads can be inside the same sink at once.
  absl::ReaderMutexLock lock(&registry.mutex);
  in_sink = true;
  for (LogSink* sink : registry.sinks) sink->Send(entry);
  in_sink = false;
}

}  // namespace log_internal
}  // namespace tlog
