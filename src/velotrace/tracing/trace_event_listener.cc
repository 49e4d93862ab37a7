// velotrace/tracing/trace_event_listener.cc

#include "velotrace/tracing/trace_event_listener.h"

namespace velotrace {
namespace tracing {

TraceEventListener::RemoveResult TraceEventListener::Remove(TraceEventListener* listener) {
  if (listener != this) return {this, false};
  // `Release` deletes this object by default, so the result below is built without touching any
  // member.
  Release();
  return {nullptr, true};
}

}  // namespace tracing
}  // namespace velotrace
