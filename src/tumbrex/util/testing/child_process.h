// tumbrex/util/testing/child_process.h
//
// Test support: runs this test program again as a child process in one of
// the modes that its main function dispatches (see child_mode_main.h),
// talking to it over its standard input and output. The child reports
// readiness by writing "ready"; closing its input tells it to finish.
//
//   test::ChildProcess child({L"--hold-lock", path.value(), L"exclusive"});
//   ASSERT_TRUE(child.WaitUntilReady());
//   ...                                   // the child holds the lock
//   EXPECT_EQ(child.Finish(), 0u);

#ifndef TUMBREX_UTIL_TESTING_CHILD_PROCESS_H_
#define TUMBREX_UTIL_TESTING_CHILD_PROCESS_H_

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

  // Waits until the child wrote "ready"; false if it did not start or ended
  // first.
  bool WaitUntilReady();
  // Closes the child's input, waits for it to end and returns its exit code
  // (1 if it did not start).
  DWORD Finish();
  // The child's process handle (all access); null if it did not start.
  HANDLE process() const { return process_.get(); }

 private:
  bool started_ = false;
  ScopedFileHANDLE output_;
  ScopedFileHANDLE input_;
  ScopedKernelHANDLE process_;
};

// The child side: tells the parent it is ready, then waits until the parent
// closes the input. False if the parent could not be told.
bool SignalReadyAndWait();

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_UTIL_TESTING_CHILD_PROCESS_H_
