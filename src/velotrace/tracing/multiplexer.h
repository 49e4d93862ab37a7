// velotrace/tracing/multiplexer.h
//
// Feeds two listeners as one. Start-like events reach the first listener
// first; end-like events (trace end and abandonment, span end, run end, flow
// end) reach the second first, so the pair unwinds in reverse.
//
//   TraceEventListener* both = velotrace::tracing::CombineListeners(a, b);
//   both = both->Remove(a).replacement;  // b alone

#ifndef VELOTRACE_TRACING_MULTIPLEXER_H_
#define VELOTRACE_TRACING_MULTIPLEXER_H_

#include "velotrace/tracing/trace_event_listener.h"

namespace velotrace {
namespace tracing {

// Returns a listener that owns and feeds `first` and `second`; when one is
// null, the other one itself.
TraceEventListener* CombineListeners(TraceEventListener* first, TraceEventListener* second);

}  // namespace tracing
}  // namespace velotrace

#endif  // VELOTRACE_TRACING_MULTIPLEXER_H_
