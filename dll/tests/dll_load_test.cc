// Loads tallyhost.dll and Faultcatch.dll with LoadLibraryW and checks, from
// the loaded image's import directory, that each imports system DLLs only.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// DLLs that every supported Windows installation has.
const std::set<std::string>& SystemDlls() {
  // Entries must be lower case and include the extension, because lookups are exact matches
  // against names that ImportedDlls has lowered.
  static const std::set<std::string> dlls = {
      "kernel32.dll", "advapi32.dll", "user32.dll",  "msvcrt.dll",   "ws2_32.dll",
      "wininet.dll",  "winhttp.dll",  "dbghelp.dll", "bcrypt.dll",   "shell32.dll",
      "ole32.dll",    "oleaut32.dll", "version.dll", "dxgi.dll",     "shlwapi.dll",
      "crypt32.dll",  "ntdll.dll",    "rpcrt4.dll",  "userenv.dll",  "secur32.dll",
      "psapi.dll",    "iphlpapi.dll", "gdi32.dll",   "api-ms-win-core-synch-l1-2-0.dll"};
  return dlls;
}

// Treats the module handle as the image's base address, to which every offset in the headers is
// added. The names are copied, so the result stays valid after FreeLibrary.
std::vector<std::string> ImportedDlls(HMODULE module) {
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // This header layout fits 64-bit images only; in a 32-bit one the data directories sit at other
  // offsets.
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> names;
  if (dir.VirtualAddress == 0) return names;
  // The descriptor array carries no count here; an entry whose Name is zero ends it.
  for (auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       desc->Name != 0; ++desc) {
    std::string name(reinterpret_cast<const char*>(base + desc->Name));
    // Import tables keep the linker's spelling, so "KERNEL32.dll" becomes "kernel32.dll" and
    // matches the set. Taking unsigned char keeps negative values out of tolower.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    names.push_back(name);
  }
  return names;
}

class DllLoadTest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(DllLoadTest, LoadsAndImportsSystemDllsOnly) {
  HMODULE module = LoadLibraryW(GetParam());
  // Must stop the test here, since ImportedDlls dereferences the handle.
  ASSERT_NE(module, nullptr) << "LoadLibraryW failed with error " << GetLastError();
  const std::vector<std::string> imports = ImportedDlls(module);
  // With an empty list the loop below would pass without checking anything.
  EXPECT_FALSE(imports.empty());
  for (const std::string& name : imports) {
    EXPECT_TRUE(SystemDlls().count(name) != 0) << "imports a non-system DLL: " << name;
  }
  EXPECT_TRUE(FreeLibrary(module));
}

INSTANTIATE_TEST_SUITE_P(Deliverables, DllLoadTest,
                         testing::Values(L"tallyhost.dll", L"Faultcatch.dll"));

}  // namespace
