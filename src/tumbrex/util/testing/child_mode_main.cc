// tumbrex/util/testing/child_mode_main.cc

#include "tumbrex/util/testing/child_mode_main.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "gtest/gtest.h"

namespace tumbrex {
namespace test {

int RunChildModeOrTests(int argc, char** argv, const std::vector<ChildMode>& modes) {
  int wide_argc = 0;
  // The modes compare and receive wide strings, so the arguments come from the wide command line;
  // `argv` is narrow and could lose characters in paths.
  wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &wide_argc);
  std::vector<std::wstring> arguments;
  if (wide_argv != nullptr) {
    arguments.assign(wide_argv, wide_argv + wide_argc);
    LocalFree(wide_argv);
  }
  for (const ChildMode& mode : modes) {
    // The 2 stands for the program name and the flag: a mode with two arguments needs a size of 4.
    // Checking the size first also ensures that arguments[1] exists.
    if (arguments.size() == static_cast<size_t>(mode.argument_count) + 2 &&
        arguments[1] == mode.flag) {
      return mode.run(std::vector<std::wstring>(arguments.begin() + 2, arguments.end()));
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace test
}  // namespace tumbrex
