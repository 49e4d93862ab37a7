// pellan/games/tarnwick/logging/delegate/module_pin_win.cc

#include "pellan/games/tarnwick/logging/delegate/module_pin.h"

#include <windows.h>

#include "tlog/log.h"

namespace tarnwick {
namespace logging {
namespace delegate {

void PinThisModule() {
  HMODULE module = nullptr;
  // The FROM_ADDRESS flag makes the second argument an address inside the module rather than its
  // name, so this function's own address selects the image it is linked into.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                          reinterpret_cast<LPCWSTR>(&PinThisModule), &module)) {
    LOG(ERROR) << "Unable to pin tallyhost.dll in memory, error " << GetLastError();
  }
}

}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
