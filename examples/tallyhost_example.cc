// Loads tallyhost.dll as a platform process does and lists what it exports.

#include <cstdio>

#include "loaded_dll.h"

int main() {
  LoadedDll dll(L"tallyhost.dll");
  const std::vector<std::string> names = dll.ExportNames();
  std::printf("tallyhost.dll loaded, %zu exported functions\n", names.size());
  for (const std::string& name : names) std::printf("  %s\n", name.c_str());
  return 0;
}
