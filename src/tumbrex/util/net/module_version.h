// tumbrex/util/net/module_version.h
//
// A module's fixed version information, from its version resource.

#ifndef TUMBREX_UTIL_NET_MODULE_VERSION_H_
#define TUMBREX_UTIL_NET_MODULE_VERSION_H_

#include <windows.h>

#include "mini_sorrelite/base/file_path.h"

namespace tumbrex {

// Reads the VS_FIXEDFILEINFO of the module at `path` (a file name alone is
// searched for as the loader would) into `*out`, with the flags that the
// flags mask does not cover cleared. False when there is none: a module
// without a version resource fails quietly, every other failure logs a
// WARNING with the system error.
bool GetModuleVersionAndType(const base::FilePath& path, VS_FIXEDFILEINFO* out);

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_NET_MODULE_VERSION_H_
