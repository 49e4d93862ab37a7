// examples/loaded_dll.h
//
// A DLL loaded the way the platform's processes load it: LoadLibraryW from
// the program's directory, functions found with GetProcAddress.

#ifndef EXAMPLES_LOADED_DLL_H_
#define EXAMPLES_LOADED_DLL_H_

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class LoadedDll {
 public:
  explicit LoadedDll(const wchar_t* name) : module_(LoadLibraryW(name)) {
    if (module_ == nullptr) {
      std::fprintf(stderr, "LoadLibraryW(%ls) failed: error %lu\n", name, GetLastError());
      std::exit(1);
    }
  }
  ~LoadedDll() { FreeLibrary(module_); }
  LoadedDll(const LoadedDll&) = delete;
  LoadedDll& operator=(const LoadedDll&) = delete;

  // The named export as a function pointer of type F; exits when missing.
  template <typename F>
  F Get(const char* name) const {
    FARPROC proc = GetProcAddress(module_, name);
    if (proc == nullptr) {
      std::fprintf(stderr, "missing export %s\n", name);
      std::exit(1);
    }
    return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
  }

  // Names in the export table, in table order.
  std::vector<std::string> ExportNames() const {
    auto* base = reinterpret_cast<const BYTE*>(module_);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (dir.VirtualAddress == 0) return names;
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* name_rvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
      names.emplace_back(reinterpret_cast<const char*>(base + name_rvas[i]));
    }
    return names;
  }

 private:
  HMODULE module_;
};

#endif  // EXAMPLES_LOADED_DLL_H_
