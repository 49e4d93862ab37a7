// stack_trace.h: capture and text form of the current thread's call stack.
//
// `Capture` records up to 62 program-counter addresses, starting with the
// capturing function itself. Symbol names are looked up on first need.
//
//   ferrun::port::StackTrace trace;
//   trace.Capture();
//   std::string text = trace.ToString();

#ifndef FERRUN_PORT_STACK_TRACE_H_
#define FERRUN_PORT_STACK_TRACE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace ferrun {
namespace port {

class StackTrace {
 public:
  static constexpr int kMaxFrames = 62;

  // Replaces the recorded frames by those of the calling thread.
  void Capture();

  // One line per frame except the first (the capture itself):
  // "#NN pc <16 hex digits> <module> " and, when a symbol is known,
  // "(<name>+<displacement>)", then a line end.
  std::string ToString();

 private:
  // Fills names_, displacements_ and modules_ for every frame.
  void Symbolize();

  std::vector<uint64_t> addresses_;
  std::vector<std::string> names_;
  std::vector<uint64_t> displacements_;
  std::vector<std::string> modules_;
  bool symbolized_ = false;
};

}  // namespace port
}  // namespace ferrun

#endif  // FERRUN_PORT_STACK_TRACE_H_
