/*
 * Captures the stack with backtrace and names its frames with dladdr.
 */
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>

#include "ferrun/port/stack_trace.h"

namespace ferrun {
namespace port {

void StackTrace::Capture() {
  void* frames[kMaxFrames];
  int n = backtrace(frames, kMaxFrames);
  addresses_.clear();
  for (int i = 0; i < n; ++i) addresses_.push_back(reinterpret_cast<uintptr_t>(frames[i]));
  // Names from an earlier capture no longer match, so the next ToString must look them up again.
  symbolized_ = false;
}

void StackTrace::Symbolize() {
  const size_t n = addresses_.size();
  names_.assign(n, std::string());
  displacements_.assign(n, 0);
  modules_.assign(n, std::string());
  for (size_t i = 0; i < n; ++i) {
    Dl_info info;
    // dladdr can find the containing object yet no symbol, so the name is tested as well.
    if (dladdr(reinterpret_cast<void*>(addresses_[i]), &info) != 0 && info.dli_sname != nullptr) {
      names_[i] = info.dli_sname;
      // An address of 0x1050 in a function starting at 0x1000 gives 80.
      displacements_[i] = addresses_[i] - reinterpret_cast<uintptr_t>(info.dli_saddr);
    }
  }
}

}  // namespace port
}  // namespace ferrun
