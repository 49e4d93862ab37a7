// base/quenbyinit.cc

#include "base/quenbyinit.h"

#include <map>

#include "absl/base/const_init.h"
#include "absl/synchronization/mutex.h"
#include "tlog/check.h"
#include "tlog/log.h"

namespace base {
namespace {

// The pointer records which object owns a name and the flag that its registration completed;
// together they tell a second object under one name from the same object registered twice.
struct InitializerData {
  ModuleInitializer* initializer_obj = nullptr;
  bool initializer_obj_constructed = false;
};

struct TypeData {
  std::map<std::string, InitializerData> initializers;
  bool executed = false;
};

ABSL_CONST_INIT absl::Mutex registry_mutex(absl::kConstInit);
// Created by the first registration and never freed, since registrations come from static
// initializers whose order across files is not fixed.
std::map<std::string, TypeData>* registry ABSL_GUARDED_BY(registry_mutex) = nullptr;

}  // namespace

ModuleInitializer* RegisterModuleInitializer(ModuleInitializer* init, const char* type,
                                             const char* name, void (*body)()) {
  init->type = type;
  init->name = name;
  init->body = body;
  init->registered = false;
  absl::MutexLock lock(&registry_mutex);
  if (registry == nullptr) registry = new std::map<std::string, TypeData>;
  TypeData& tdata = (*registry)[init->type];
  if (tdata.executed) {
    LOG(ERROR) << "Registering initializer '" << init->name
               << "' too late: some initializers of type '" << init->type
               << "' have executed";
  }
  InitializerData* idata = &tdata.initializers[init->name];
  // A new name is claimed here and passes both checks. A second object leaves the pointer at the
  // first one and fails the first check; the same object again passes that one and fails the
  // second.
  if (idata->initializer_obj == nullptr) idata->initializer_obj = init;
  CHECK(idata->initializer_obj == init)
      << "There is more than one initializer with name '" << init->name << "'";
  CHECK(!idata->initializer_obj_constructed)
      << ": Multiple occurrences of initializer '" << init->name << "'";
  idata->initializer_obj_constructed = true;
  init->registered = true;
  return init;
}

}  // namespace base
