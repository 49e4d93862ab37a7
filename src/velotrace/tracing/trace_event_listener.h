// velotrace/tracing/trace_event_listener.h
//
// `TraceEventListener` receives the events of traced operations. Listeners
// are owned through `Release`, which ends their life; a listener may stand
// for several (see multiplexer.h), so removal and lookup go through
// `Remove` and `Contains`.
//
// Every event operation does nothing by default; a listener overrides the
// events it wants.

#ifndef VELOTRACE_TRACING_TRACE_EVENT_LISTENER_H_
#define VELOTRACE_TRACING_TRACE_EVENT_LISTENER_H_

#include <cstdint>

#include "absl/strings/string_view.h"

namespace velotrace {
namespace tracing {

// One trace event: what it is about and when it happened.
struct TraceEvent {
  absl::string_view name;
  uint64_t id = 0;
  int64_t time_ns = 0;
};

class TraceEventListener {
 public:
  // What `Remove` leaves: the listener that now stands where this one stood
  // (null when nothing is left) and whether anything was removed.
  struct RemoveResult {
    TraceEventListener* replacement;
    bool removed;
  };

  TraceEventListener() = default;
  TraceEventListener(const TraceEventListener&) = delete;
  TraceEventListener& operator=(const TraceEventListener&) = delete;
  virtual ~TraceEventListener() = default;

  virtual void OnTraceStart(const TraceEvent& event) {}
  virtual void OnTraceEnd(const TraceEvent& event) {}
  virtual void OnTraceAbandoned(const TraceEvent& event) {}
  virtual void OnSpanStart(const TraceEvent& event) {}
  virtual void OnAnnotation(const TraceEvent& event) {}
  virtual void OnTag(const TraceEvent& event) {}
  virtual void OnSpanEnd(const TraceEvent& event) {}
  virtual void OnMessageSent(const TraceEvent& event) {}
  virtual void OnMessageReceived(const TraceEvent& event) {}
  virtual void OnScheduled(const TraceEvent& event) {}
  virtual void OnRunStart(const TraceEvent& event) {}
  virtual void OnWaitStart(const TraceEvent& event) {}
  virtual void OnRunEnd(const TraceEvent& event) {}
  virtual void OnError(const TraceEvent& event) {}
  virtual void OnCancelled(const TraceEvent& event) {}
  virtual void OnDeadlineExceeded(const TraceEvent& event) {}
  virtual void OnFlowStart(const TraceEvent& event) {}
  virtual void OnFlowEnd(const TraceEvent& event) {}
  virtual void OnCounter(const TraceEvent& event) {}

  // A new listener (owned by the caller) for an operation derived from
  // `event`, or null when this listener wants none. Default: null.
  virtual TraceEventListener* Derive(const TraceEvent& event) { return nullptr; }
  // Ends the listener's life. Default: deletes it.
  virtual void Release() { delete this; }
  // Removes `listener` from what this listener stands for, releasing it.
  // Default: removing itself leaves nothing.
  virtual RemoveResult Remove(TraceEventListener* listener);
  // Whether this listener is or stands for `listener`.
  virtual bool Contains(const TraceEventListener* listener) const {
    return listener != nullptr && listener == this;
  }
};

}  // namespace tracing
}  // namespace velotrace

#endif  // VELOTRACE_TRACING_TRACE_EVENT_LISTENER_H_
