// base/tracer.cc

#include "base/tracer.h"

#include "absl/base/internal/raw_logging.h"
#include "absl/flags/flag.h"
#include "absl/time/clock.h"

// Implements the lifetime and event stamping shared by tracers, plus a tracer whose hooks do
// nothing. RecordEvent brackets its work with Ref and Unref, and Unref deletes the object at zero,
// which is the state the destructor insists on.
ABSL_FLAG(bool, tracer_debug_refcounts, false,
          "With reference tracking compiled in, makes each tracer record how each of its "
          "references was acquired, to debug tracers that live too long.");

namespace base {
namespace {

class NoopTracer : public Tracer {
 public:
  void Annotate(absl::string_view) override {}
  void AddTag(absl::string_view, absl::string_view) override {}
  void StartSpan(absl::string_view) override {}
  void EndSpan() override {}
  std::string Name() const override { return std::string(); }
  void RecordError(absl::string_view) override {}
  std::string DebugString() const override { return std::string(); }
  bool IsActive() const override { return false; }
  void Propagate() override {}
  void Cancel() override {}
  void OnEvent() override {}
  void Detach() override {}
  void Attach() override {}
};

}  // namespace

Tracer::~Tracer() {
  if (ref_count_.load(std::memory_order_relaxed) != 0) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "0 == ref_count_.load(std::memory_order_relaxed)",
                 "Deleting a Tracer with a non-zero refcount");
  }
}

void Tracer::Log(absl::string_view key, absl::string_view value) {
  LogAt(key, value, __FILE__, __LINE__);
}

// On a tracer nobody holds, the count goes 0, 1, 0 and the final Unref deletes it, so a caller
// needs its own reference to use the tracer afterwards.
void Tracer::RecordEvent() {
  Ref();
  const int64_t now = absl::GetCurrentTimeNanos();
  if (first_event_time_ns_ == 0) first_event_time_ns_ = now;
  last_event_time_ns_ = now;
  OnEvent();
  Unref();
}

void Tracer::Unref() {
  // fetch_sub returns the old count, so 1 means last. Acquire-release makes other threads' earlier
  // writes visible before deletion.
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Tracer* NewNoopTracer() { return new NoopTracer; }

}  // namespace base
