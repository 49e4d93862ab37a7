/*
 * Runs IsLocalPipeName over a table of names, each paired with the verdict it must get.
 */
#include "tumbrex/util/win/pipe_name.h"

#include <string>

#include "gtest/gtest.h"

namespace tumbrex {
namespace {

TEST(PipeNameTest, OnlyLocalPipeNamesAreAccepted) {
  struct Case {
    const wchar_t* name;
    bool local;
  };
  // Several rejected names differ from the prefix in one place: in "\\.\pipex\y" the character at
  // index 8 is "x" where a backslash must stand.
  const Case cases[] = {
      {L"\\\\.\\pipe\\tumbrex_12_ABCDEFGHIJKLMNOP", true},
      {L"\\\\.\\PIPE\\x", true},
      {L"\\\\.\\pipe\\a\\b", true},
      {L"\\\\.\\pipe\\", false},                // Nothing after the prefix.
      {L"\\\\server\\pipe\\x", false},          // Another machine.
      {L"\\\\.\\pipe\\..\\..\\c$\\x", false},   // Climbs out.
      {L"\\\\.\\pipe\\a/b", false},
      {L"//./pipe/x", false},
      {L"\\\\.\\pipex\\y", false},
      {L"\\\\?\\pipe\\x", false},
      {L"C:\\pipe\\x", false},
      {L"", false},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(IsLocalPipeName(test_case.name), test_case.local) << test_case.name;
  }
}

}  // namespace
}  // namespace tumbrex
