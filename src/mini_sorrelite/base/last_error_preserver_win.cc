// mini_sorrelite/base/last_error_preserver_win.cc

#include "mini_sorrelite/base/last_error_preserver.h"

#include <windows.h>

#include <cerrno>

namespace base {

// Reads both codes in the initializer list, before the body clears them; the destructor overwrites
// whatever the scope left behind.
LastErrorPreserver::LastErrorPreserver() : saved_errno_(errno), saved_last_error_(GetLastError()) {
  errno = 0;
  SetLastError(0);
}

LastErrorPreserver::~LastErrorPreserver() {
  SetLastError(saved_last_error_);
  errno = saved_errno_;
}

}  // namespace base
