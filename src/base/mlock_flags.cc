// base/mlock_flags.cc
//
// How the process locks its memory.

#include <string>

#include "absl/flags/flag.h"

// A plain string flag with no validation attached: parsing accepts a misspelt style too, so the
// code that reads the flag has to deal with it.
ABSL_FLAG(std::string, mlock_style, "",
          "How memory is locked: 'none'; 'startup' (memory in use at start-up); 'all' "
          "(current and future memory); 'executable-all' (all file-backed pages); "
          "'executable-hot' (the likely hot file-backed pages); 'executable' (same as "
          "'executable-hot'). Empty takes the style from a hint in the environment.");
