// tumbrex/util/win/pipe_name_win.cc

#include "mini_sorrelite/base/rand_util.h"
#include "tumbrex/util/win/pipe_name.h"

namespace tumbrex {

// RandomInRange includes both ends, so "A" and "Z" can occur; the result has no terminator
// counted.
std::string RandomString() {
  std::string result;
  for (int i = 0; i < 16; ++i) result.push_back(static_cast<char>(base::RandomInRange('A', 'Z')));
  return result;
}

}  // namespace tumbrex
