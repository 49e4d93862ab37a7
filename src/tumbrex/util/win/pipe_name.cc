// tumbrex/util/win/pipe_name.cc

#include "tumbrex/util/win/pipe_name.h"

#include <cwctype>

namespace tumbrex {

// The size check runs first: it rejects the bare 9-character prefix and keeps name[4] to name[8]
// in range for the reads below.
bool IsLocalPipeName(std::wstring_view name) {
  constexpr std::wstring_view kPipe = L"pipe";
  if (name.size() <= kLocalPipePrefix.size()) return false;
  if (name.substr(0, 4) != kLocalPipePrefix.substr(0, 4) || name[8] != L'\\') return false;
  // Only the name is folded, as kPipe is already lower case.
  for (size_t i = 0; i < kPipe.size(); ++i) {
    if (static_cast<wchar_t>(std::towlower(name[4 + i])) != kPipe[i]) return false;
  }
  return name.find(L'/') == std::wstring_view::npos && name.find(L"..") == std::wstring_view::npos;
}

}  // namespace tumbrex
