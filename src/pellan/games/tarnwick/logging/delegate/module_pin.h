// pellan/games/tarnwick/logging/delegate/module_pin.h
//
// Keeps tallyhost.dll loaded for the rest of the process once it starts
// threads of its own (the recorder's flush thread, the network workers):
// a host that calls FreeLibrary without shutting the recorder down must not
// have those threads run code of an unloaded image.

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_MODULE_PIN_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_MODULE_PIN_H_

namespace tarnwick {
namespace logging {
namespace delegate {

// Pins the module that holds this code until the process ends; later calls
// do nothing more. Logs an ERROR line when the module cannot be pinned.
void PinThisModule();

}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_MODULE_PIN_H_
