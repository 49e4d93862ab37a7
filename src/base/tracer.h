// base/tracer.h
//
// `base::Tracer` records the activity of one traced operation. It is
// reference-counted: `RecordEvent` holds a reference while it runs, and the
// tracer deletes itself when the last reference goes. Deleting a tracer that
// is still referenced ends the process.
//
//   base::Tracer* tracer = base::NewNoopTracer();
//   tracer->Ref();
//   tracer->RecordEvent();
//   tracer->Unref();  // deletes it

#ifndef BASE_TRACER_H_
#define BASE_TRACER_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"

ABSL_DECLARE_FLAG(bool, tracer_debug_refcounts);

namespace base {

// Data a tracer may be given to own.
class TracerData {
 public:
  virtual ~TracerData() = default;
};

class Tracer {
 public:
  Tracer() = default;
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;
  // Ends the process unless the reference count is 0.
  virtual ~Tracer();

  // Adds a free-text annotation.
  virtual void Annotate(absl::string_view text) = 0;
  // Whether the operation is sampled for tracing.
  virtual bool IsSampled() const { return sampled_; }
  virtual void AddTag(absl::string_view key, absl::string_view value) = 0;
  virtual void StartSpan(absl::string_view name) = 0;
  virtual void EndSpan() = 0;
  virtual void Flush() {}
  // The trace's identifier, when it has one.
  virtual std::optional<uint64_t> TraceId() const { return std::nullopt; }
  virtual std::string Name() const = 0;
  virtual void SetDeadline(absl::Time deadline) {}
  virtual void RecordError(absl::string_view error) = 0;
  virtual std::string DebugString() const = 0;
  virtual void SetPriority(int priority) {}
  virtual bool IsRecording() const { return false; }
  virtual bool IsActive() const = 0;
  virtual bool HasRemoteParent() const { return false; }
  virtual bool IsPropagated() const { return false; }
  virtual void Propagate() = 0;
  // Takes ownership of `data`; the default deletes it at once.
  virtual void SetData(TracerData* data) { delete data; }
  virtual bool IsCancelled() const { return false; }
  virtual void Cancel() = 0;
  // Called by `RecordEvent` for each event.
  virtual void OnEvent() = 0;
  virtual void Detach() = 0;
  virtual void Attach() = 0;
  // Logs a key and value as from `file` and `line`.
  virtual void LogAt(absl::string_view key, absl::string_view value, const char* file,
                     int line) {}
  // Logs a key and value as from this file.
  virtual void Log(absl::string_view key, absl::string_view value);
  // Records one event: stamps the first (once) and last event times with the
  // current wall time and calls `OnEvent`, holding a reference meanwhile.
  virtual void RecordEvent();

  void Ref() { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops a reference; deletes the tracer when it was the last.
  void Unref();

  // Event times in nanoseconds since the Unix epoch; 0 until an event.
  int64_t first_event_time_ns() const { return first_event_time_ns_; }
  int64_t last_event_time_ns() const { return last_event_time_ns_; }

 protected:
  void set_sampled(bool sampled) { sampled_ = sampled; }

 private:
  bool sampled_ = false;
  int64_t first_event_time_ns_ = 0;
  int64_t last_event_time_ns_ = 0;
  std::atomic<int32_t> ref_count_{0};
};

// A tracer that records nothing beyond its event times.
Tracer* NewNoopTracer();

}  // namespace base

#endif  // BASE_TRACER_H_
