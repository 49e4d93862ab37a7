// base/quenbyinit.h
//
// Module initializers: a source file declares, at load, a named piece of
// start-up work of a given type, so that a process initializer can later run
// all initializers of a type once, in dependency order. This file keeps the
// registry; running initializers is not part of it.
//
//   namespace {
//   base::ModuleInitializer my_init;
//   void InitMyModule() { ... }
//   [[maybe_unused]] base::ModuleInitializer* const registered =
//       base::RegisterModuleInitializer(&my_init, "module", "my_module", InitMyModule);
//   }

#ifndef BASE_QUENBYINIT_H_
#define BASE_QUENBYINIT_H_

#include <string>

namespace base {

// One registration: filled by `RegisterModuleInitializer`.
struct ModuleInitializer {
  std::string type;
  std::string name;
  void (*body)() = nullptr;
  bool registered = false;
};

// Fills `*init` with `type`, `name` and `body` and enters it in the registry;
// returns `init`. Registering a second object under a type and name, or the
// same object twice, ends the process. Registering after initializers of the
// type have run is logged as an error. Thread-safe.
ModuleInitializer* RegisterModuleInitializer(ModuleInitializer* init, const char* type,
                                             const char* name, void (*body)());

}  // namespace base

#endif  // BASE_QUENBYINIT_H_
