// tumbrex/util/testing/child_mode_main.h
//
// Test support: the main function of a test program that starts itself as a
// child process (see child_process.h). Started with a mode flag and that
// mode's arguments, the program runs the mode and exits with its result;
// otherwise it runs the tests.
//
//   int main(int argc, char** argv) {
//     return tumbrex::test::RunChildModeOrTests(
//         argc, argv, {{L"--hold-lock", 2, [](const std::vector<std::wstring>& arguments) {
//                         return HoldLock(arguments[0], arguments[1]);
//                       }}});
//   }

#ifndef TUMBREX_UTIL_TESTING_CHILD_MODE_MAIN_H_
#define TUMBREX_UTIL_TESTING_CHILD_MODE_MAIN_H_

#include <functional>
#include <string>
#include <vector>

namespace tumbrex {
namespace test {

struct ChildMode {
  // The first argument that selects the mode, e.g. L"--hold-lock".
  std::wstring flag;
  // How many arguments follow the flag; another count runs the tests.
  int argument_count;
  // Runs the mode on the arguments after the flag; returns the exit code.
  std::function<int(const std::vector<std::wstring>& arguments)> run;
};

// Runs the first of `modes` that the process's command line selects and
// returns its exit code; with none selected, initializes gtest with
// `argc`/`argv` and returns the result of running every test.
int RunChildModeOrTests(int argc, char** argv, const std::vector<ChildMode>& modes);

}  // namespace test
}  // namespace tumbrex

#endif  // TUMBREX_UTIL_TESTING_CHILD_MODE_MAIN_H_
