/*
 * Formats captured frames as text, looking symbols up only on the first call after a capture.
 */
#include "ferrun/port/stack_trace.h"

#include <cinttypes>
#include <cstdio>

namespace ferrun {
namespace port {

std::string StackTrace::ToString() {
  if (!symbolized_) {
    Symbolize();
    symbolized_ = true;
  }
  std::string text;
  // Starts at 1 to leave out the capturing function, so the first line is "#01". With no frames
  // the text is empty.
  for (size_t i = 1; i < addresses_.size(); ++i) {
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "#%02zu pc %016" PRIx64 " ", i, addresses_[i]);
    text += prefix;
    text += modules_[i];
    text += " ";
    if (!names_[i].empty()) {
      text += "(" + names_[i] + "+" + std::to_string(displacements_[i]) + ")";
    }
    text += "\n";
  }
  return text;
}

}  // namespace port
}  // namespace ferrun
