// tumbrex/client/test_child_process.h
//
// Test support: runs this test program again as a child process in one of
// the modes that test_main.cc dispatches, talking to it over its standard
// input and output. The child reports readiness by writing "ready"; closing
// its input tells it to finish.

#ifndef TUMBREX_CLIENT_TEST_CHILD_PROCESS_H_
#define TUMBREX_CLIENT_TEST_CHILD_PROCESS_H_

#include <windows.h>

#include <string>
#include <vector>

#include "tumbrex/util/win/scoped_handle.h"

namespace tumbrex {
namespace test {

class ChildProcess {
 public:
  // Starts this program with `arguments` (the mode first).
  explicit ChildProcess(const std::vector<std::wstring>& arguments);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the child wrote "ready".
  bool WaitUntilReady();
  // Closes the child's input, waits for it to end and returns its exit code.
  DWORD Finish();

 private:
  bool started_ = false;
  ScopedFileHANDLE output_;
  ScopedFileHANDLE input_;
  ScopedKernelHANDLE process_;
};

// The child side: tells the parent it is ready, then waits until the parent
// closes the input.
bool SignalReadyAndWait();

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_TEST_CHILD_PROCESS_H_
