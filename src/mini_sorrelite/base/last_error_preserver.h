// mini_sorrelite/base/last_error_preserver.h
//
// Keeps the C runtime's errno and the thread's last Windows error across a
// scope: the constructor saves both and sets them to 0, the destructor puts
// the saved values back.

#ifndef MINI_SORRELITE_BASE_LAST_ERROR_PRESERVER_H_
#define MINI_SORRELITE_BASE_LAST_ERROR_PRESERVER_H_

#include <cstdint>

namespace base {

class LastErrorPreserver {
 public:
  LastErrorPreserver();
  LastErrorPreserver(const LastErrorPreserver&) = delete;
  LastErrorPreserver& operator=(const LastErrorPreserver&) = delete;
  ~LastErrorPreserver();

 private:
  const int saved_errno_;
  const uint32_t saved_last_error_;
};

}  // namespace base

#endif  // MINI_SORRELITE_BASE_LAST_ERROR_PRESERVER_H_
