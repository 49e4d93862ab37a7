// velotrace/tracing/multiplexer.cc

#include "velotrace/tracing/multiplexer.h"

namespace velotrace {
namespace tracing {
namespace internal {
namespace {

// Presents two listeners as one. Either child may itself be a Mux, so repeated combining builds a
// tree. Objects live on the heap and delete themselves in `Release` and `Remove`.
class Mux : public TraceEventListener {
 public:
  Mux(TraceEventListener* first, TraceEventListener* second) : first_(first), second_(second) {}

#define VELOTRACE_FORWARD_IN_ORDER(event_fn)   \
  void event_fn(const TraceEvent& e) override { \
    first_->event_fn(e);                        \
    second_->event_fn(e);                       \
  }
// End events visit the second listener first, so the two nest like scopes: start runs first,
// second; end runs second, first.
#define VELOTRACE_FORWARD_REVERSED(event_fn)   \
  void event_fn(const TraceEvent& e) override { \
    second_->event_fn(e);                       \
    first_->event_fn(e);                        \
  }
  VELOTRACE_FORWARD_IN_ORDER(OnTraceStart)
  VELOTRACE_FORWARD_REVERSED(OnTraceEnd)
  VELOTRACE_FORWARD_REVERSED(OnTraceAbandoned)
  VELOTRACE_FORWARD_IN_ORDER(OnSpanStart)
  VELOTRACE_FORWARD_IN_ORDER(OnAnnotation)
  VELOTRACE_FORWARD_IN_ORDER(OnTag)
  VELOTRACE_FORWARD_REVERSED(OnSpanEnd)
  VELOTRACE_FORWARD_IN_ORDER(OnMessageSent)
  VELOTRACE_FORWARD_IN_ORDER(OnMessageReceived)
  VELOTRACE_FORWARD_IN_ORDER(OnScheduled)
  VELOTRACE_FORWARD_IN_ORDER(OnRunStart)
  VELOTRACE_FORWARD_IN_ORDER(OnWaitStart)
  VELOTRACE_FORWARD_REVERSED(OnRunEnd)
  VELOTRACE_FORWARD_IN_ORDER(OnError)
  VELOTRACE_FORWARD_IN_ORDER(OnCancelled)
  VELOTRACE_FORWARD_IN_ORDER(OnDeadlineExceeded)
  VELOTRACE_FORWARD_IN_ORDER(OnFlowStart)
  VELOTRACE_FORWARD_REVERSED(OnFlowEnd)
  VELOTRACE_FORWARD_IN_ORDER(OnCounter)
#undef VELOTRACE_FORWARD_IN_ORDER
#undef VELOTRACE_FORWARD_REVERSED

  TraceEventListener* Derive(const TraceEvent& event) override {
    TraceEventListener* first = first_->Derive(event);
    TraceEventListener* second = second_->Derive(event);
    // Either derived listener may be null; combining then yields the other one, or null if both
    // are.
    return CombineListeners(first, second);
  }

  void Release() override {
    second_->Release();
    first_->Release();
    delete this;
  }

  // The caller must store `replacement` in place of this object, which may have been deleted.
  RemoveResult Remove(TraceEventListener* listener) override {
    if (listener == this) {
      Release();
      return {nullptr, true};
    }
    // The second side is searched first and the search stops at a hit, so a listener present on
    // both sides loses only its later entry.
    for (TraceEventListener** child : {&second_, &first_}) {
      const RemoveResult result = (*child)->Remove(listener);
      if (!result.removed) continue;
      // The child lives on, perhaps as another object: removing b from Mux(Mux(a, b), c) makes the
      // inner one return a, leaving Mux(a, c).
      if (result.replacement != nullptr) {
        *child = result.replacement;
        return {this, true};
      }
      // One side is gone, so the other takes this object's place. Plain `delete` is used because
      // `Release` would also release the survivor.
      TraceEventListener* other = child == &second_ ? first_ : second_;
      delete this;
      return {other, true};
    }
    return {this, false};
  }

  bool Contains(const TraceEventListener* listener) const override {
    if (listener == nullptr) return false;
    return listener == this || second_->Contains(listener) || first_->Contains(listener);
  }

 private:
  // Neither is null, as `CombineListeners` builds a Mux only from two listeners.
  TraceEventListener* first_;
  TraceEventListener* second_;
};

}  // namespace
}  // namespace internal

TraceEventListener* CombineListeners(TraceEventListener* first, TraceEventListener* second) {
  if (first == nullptr) return second;
  if (second == nullptr) return first;
  return new internal::Mux(first, second);
}

}  // namespace tracing
}  // namespace velotrace
