// setting_manager.h: the process-wide registry of settings.
//
// Every `Setting` (setting.h) registers itself here from the end of its
// construction to the start of its destruction. The registry maps names to
// settings and sorts settings into groups by the leading parts of their
// names: "/a/b/c" belongs to the groups "a" and "a/b", a one-part name such
// as "solo" to the group "solo". When two live settings share a name, the
// later one is the one found by name.

#ifndef FERRUN_BASE_SETTING_MANAGER_H_
#define FERRUN_BASE_SETTING_MANAGER_H_

#include <string>
#include <vector>

#include "ferrun/base/referent_ptr.h"
#include "ferrun/base/setting.h"

namespace ferrun {
namespace base {

class SettingManager {
 public:
  // The registry's state, shared by the registry and every registered
  // setting.
  struct SettingData;

  // Returns the process-wide registry, creating it on first use.
  static SettingManager* GetInstance();

  SettingManager();
  SettingManager(const SettingManager&) = delete;
  SettingManager& operator=(const SettingManager&) = delete;
  ~SettingManager();

  // Registers `setting` (again, when it already is) and adds its
  // "SettingManager" listener, which notifies the setting's groups.
  void Register(SettingBase* setting);

  // Removes `setting` from its groups and, when it is the setting found
  // under its name, from the name map (another live setting of that name
  // takes its place); removes its "SettingManager" listener.
  static void Unregister(SettingBase* setting);

  // The setting found under `name`, or null.
  SettingBase* FindSetting(const std::string& name) const;
  // The members of `group`, in address order.
  std::vector<SettingBase*> GroupMembers(const std::string& group) const;

  // The group names of a setting name, outermost first.
  static std::vector<std::string> GroupNamesOf(const std::string& name);

 private:
  ReferentPtr<SettingData> data_;
};

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_SETTING_MANAGER_H_
