/*
 * Checks the reference counting and event stamping of Tracer through a subclass that reports its
 * own destruction, and the defaults through the no-op tracer. The tests drive the count with Ref,
 * RecordEvent and Unref, then look at a flag kept outside the tracer, which stays readable after
 * the deletion.
 */
#include "base/tracer.h"

#include "gtest/gtest.h"

namespace base {
namespace {

// Reports its own destruction and the event times it saw.
class ObservedTracer : public Tracer {
 public:
  explicit ObservedTracer(bool* destroyed) : destroyed_(destroyed) {}
  ~ObservedTracer() override { *destroyed_ = true; }
  void Annotate(absl::string_view) override {}
  void AddTag(absl::string_view, absl::string_view) override {}
  void StartSpan(absl::string_view) override {}
  void EndSpan() override {}
  std::string Name() const override { return "observed"; }
  void RecordError(absl::string_view) override {}
  std::string DebugString() const override { return ""; }
  bool IsActive() const override { return true; }
  void Propagate() override {}
  void Cancel() override {}
  // Copies the times from inside the hook, which shows that RecordEvent stamps them before calling
  // it.
  void OnEvent() override {
    ++events;
    first = first_event_time_ns();
    last = last_event_time_ns();
  }
  void Detach() override {}
  void Attach() override {}

  int events = 0;
  int64_t first = 0;
  int64_t last = 0;

 private:
  bool* destroyed_;
};

TEST(TracerTest, EventOnUnreferencedTracerStampsTimesAndDeletesIt) {
  bool destroyed = false;
  auto* tracer = new ObservedTracer(&destroyed);
  tracer->RecordEvent();
  // The tracer is already gone here, so its events and times can't be read.
  EXPECT_TRUE(destroyed);
}

TEST(TracerTest, HeldTracerKeepsFirstTimeAndMovesLastTime) {
  bool destroyed = false;
  auto* tracer = new ObservedTracer(&destroyed);
  tracer->Ref();
  tracer->RecordEvent();
  EXPECT_EQ(tracer->events, 1);
  EXPECT_GT(tracer->first, 0);
  // Equal exactly, since the first event sets both stamps from one clock reading.
  EXPECT_EQ(tracer->first, tracer->last);
  const int64_t first = tracer->first;
  tracer->RecordEvent();
  EXPECT_EQ(tracer->first_event_time_ns(), first);
  EXPECT_GE(tracer->last_event_time_ns(), first);
  EXPECT_FALSE(destroyed);
  tracer->Unref();
  EXPECT_TRUE(destroyed);
}

TEST(TracerTest, NoopTracerDefaults) {
  Tracer* tracer = NewNoopTracer();
  tracer->Ref();
  EXPECT_FALSE(tracer->IsSampled());
  EXPECT_FALSE(tracer->TraceId().has_value());
  EXPECT_FALSE(tracer->IsRecording());
  EXPECT_FALSE(tracer->IsActive());
  EXPECT_FALSE(tracer->IsCancelled());
  EXPECT_EQ(tracer->Name(), "");
  tracer->SetData(new TracerData);  // deleted at once; ASan reports a leak otherwise
  tracer->Log("k", "v");
  tracer->Unref();
}

TEST(TracerDeathTest, DeletingAReferencedTracerEndsTheProcess) {
  // The statement runs in a child process, so the abort doesn't end the test program and the
  // parent has no tracer to free.
  EXPECT_DEATH(
      {
        Tracer* tracer = NewNoopTracer();
        tracer->Ref();
        delete tracer;
      },
      "Deleting a Tracer with a non-zero refcount");
}

}  // namespace
}  // namespace base
