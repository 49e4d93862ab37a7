// tumbrex/util/win/get_function_win.cc

#include "tumbrex/util/win/get_function.h"

#include <windows.h>

namespace tumbrex {

void* GetFunction(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryW(library);
  if (module == nullptr) return nullptr;
  // Each condition runs only if those before it held, so a short name is not read past its
  // terminator.
  if (name[0] == ':' && name[1] == ':' && name[2] != '\0' && name[2] != ':') name += 2;
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}

}  // namespace tumbrex
