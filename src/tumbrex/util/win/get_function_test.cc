/*
 * Checks GetFunction against addresses taken straight from GetProcAddress, so the tests rely on no
 * fixed address. One test covers names with and without the leading colons, the other the lookups
 * that must give null.
 */
#include "tumbrex/util/win/get_function.h"

#include <windows.h>

#include "gtest/gtest.h"

namespace tumbrex {
namespace {

// GetModuleHandleW loads nothing; it suffices because kernel32.dll is already mapped into every
// Win32 process.
void* Export(const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

TEST(GetFunctionTest, FindsExportsWithOrWithoutLeadingColons) {
  void* expected = Export("InitializeProcThreadAttributeList");
  // Without this check, two failed lookups would compare equal and the test would pass.
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(GetFunction(L"kernel32.dll", "::InitializeProcThreadAttributeList"), expected);
  EXPECT_EQ(GetFunction(L"kernel32.dll", "InitializeProcThreadAttributeList"), expected);
  EXPECT_EQ(GetFunction(L"kernel32.dll", "::InitializeCriticalSectionEx"),
            Export("InitializeCriticalSectionEx"));
}

TEST(GetFunctionTest, MissingLibraryOrExportGivesNull) {
  EXPECT_EQ(GetFunction(L"no_such_library_here.dll", "Anything"), nullptr);
  EXPECT_EQ(GetFunction(L"kernel32.dll", "::NoSuchFunctionAnywhere"), nullptr);
  // "::" alone and ":::" prefixes are looked up as written, and match nothing.
  EXPECT_EQ(GetFunction(L"kernel32.dll", "::"), nullptr);
  EXPECT_EQ(GetFunction(L"kernel32.dll", ":::GetCurrentProcessId"), nullptr);
}

}  // namespace
}  // namespace tumbrex
