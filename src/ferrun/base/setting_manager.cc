/*
 * Keeps the registry that finds settings by name and passes their changes on to the listeners of
 * their groups. Register files a setting under its groups and its name and gives it a listener
 * that leads to NotifyGroups, so a successful FromString reaches the groups. The maps live in a
 * reference-counted SettingData guarded by one mutex. A registered setting holds its own reference
 * to that data, so Unregister works from the setting alone and doesn't need the registry object to
 * exist still.
 */
#include "ferrun/base/setting_manager.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "ferrun/base/internal/publish_once.h"
#include "ferrun/base/shareable.h"
#include "ferrun/base/source_containers.h"
#include "ferrun/base/split_string.h"
#include "ferrun/base/static_deleter.h"

namespace ferrun {
namespace base {

struct SettingManager::SettingData : public Shareable {
  struct Group {
    SourceSet<SettingBase*> members;
    SourceMap<std::string, SettingBase::Listener> listeners;
  };

  // Calls the enabled listeners of each group of `setting`, outermost group
  // first, each group's listeners in key order.
  void NotifyGroups(SettingBase* setting);
  // Removal under `mutex`.
  void UnregisterLocked(SettingBase* setting);

  mutable std::mutex mutex;
  // The registry has no memory source of its own: its containers use the
  // default source.
  SourceMap<std::string, SettingBase*> settings;
  // Maps a setting name to its group names, outermost first. An entry stays after its setting is
  // gone and is filled again by the next registration of that name.
  SourceMap<std::string, SourceVector<std::string>> group_lists;
  SourceMap<std::string, Group> groups;
};

namespace {

constexpr char kListenerKey[] = "SettingManager";

std::atomic<SettingManager*> g_manager{nullptr};

}  // namespace

void SettingManager::SettingData::NotifyGroups(SettingBase* setting) {
  // Holds copies of the functions, so one that is disabled or removed after the lock is dropped
  // still runs in this round.
  std::vector<SettingBase::ListenerFunction> functions;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto list = group_lists.find(setting->name());
    if (list == group_lists.end()) return;
    for (const std::string& group_name : list->second) {
      auto group = groups.find(group_name);
      if (group == groups.end()) continue;
      for (const auto& [key, listener] : group->second.listeners) {
        if (listener.enabled && listener.function) functions.push_back(listener.function);
      }
    }
  }
  // Called outside the lock, so a listener may register settings.
  for (const auto& function : functions) function(setting);
}

void SettingManager::SettingData::UnregisterLocked(SettingBase* setting) {
  auto list = group_lists.find(setting->name());
  if (list != group_lists.end()) {
    for (const std::string& group_name : list->second) {
      auto group = groups.find(group_name);
      if (group != groups.end()) group->second.members.erase(setting);
    }
  }
  auto stored = settings.find(setting->name());
  // False when a later setting of the same name holds the place, which must then stay as it is.
  if (stored != settings.end() && stored->second == setting) {
    settings.erase(stored);
    // Another live setting of the same name takes the place.
    if (list != group_lists.end() && !list->second.empty()) {
      // The setting has already left its groups, so it can't be found here. Settings of one name
      // share the same groups, so searching the innermost is enough. The first match in address
      // order wins, which need not be the newest.
      for (SettingBase* member : groups[list->second.back()].members) {
        if (member->name() == setting->name()) {
          settings[setting->name()] = member;
          break;
        }
      }
    }
  }
  // The listener holds a plain pointer to the registry data, so it must not outlast the setting's
  // reference to that data.
  setting->RemoveListener(kListenerKey);
}

SettingManager* SettingManager::GetInstance() {
  return internal::PublishOnce(
      &g_manager, [] { return new SettingManager(); }, [](SettingManager* lost) { delete lost; },
      [](SettingManager* published) {
        RegisterStaticDeleter("SettingManager*", published, &g_manager);
      });
}

SettingManager::SettingManager() : data_(new SettingData()) {}

SettingManager::~SettingManager() = default;

std::vector<std::string> SettingManager::GroupNamesOf(const std::string& name) {
  std::vector<std::string> pieces = SplitString(name, "/");
  if (pieces.size() >= 2) pieces.pop_back();
  std::vector<std::string> group_names;
  std::string joined;
  for (const std::string& piece : pieces) {
    joined += joined.empty() ? piece : "/" + piece;
    group_names.push_back(joined);
  }
  return group_names;
}

void SettingManager::Register(SettingBase* setting) {
  SettingData* data = data_.get();
  std::vector<std::string> group_names = GroupNamesOf(setting->name());
  {
    std::lock_guard<std::mutex> lock(data->mutex);
    if (setting->registry_data_) {
      static_cast<SettingData*>(setting->registry_data_.get())->UnregisterLocked(setting);
    }
    for (const std::string& group_name : group_names) {
      data->groups[group_name].members.insert(setting);
    }
    data->settings[setting->name()] = setting;
    data->group_lists[setting->name()].assign(group_names.begin(), group_names.end());
  }
  setting->RegisterListener(kListenerKey, [data](SettingBase* s) { data->NotifyGroups(s); });
  setting->registry_data_ = ReferentPtr<Shareable>(data);
}

void SettingManager::Unregister(SettingBase* setting) {
  // Declared before the lock, so the mutex is unlocked before this reference goes. It may be the
  // last one, and its release then deletes the data with the mutex inside. For a setting that
  // isn't registered, keep is null and the call does nothing.
  ReferentPtr<Shareable> keep = std::move(setting->registry_data_);
  SettingData* data = static_cast<SettingData*>(keep.get());
  if (data == nullptr) return;
  std::lock_guard<std::mutex> lock(data->mutex);
  data->UnregisterLocked(setting);
}

SettingBase* SettingManager::FindSetting(const std::string& name) const {
  std::lock_guard<std::mutex> lock(data_->mutex);
  // The lock covers only the lookup. The registry doesn't own the setting, so the caller must make
  // sure it is still alive when using the result.
  auto it = data_->settings.find(name);
  return it == data_->settings.end() ? nullptr : it->second;
}

std::vector<SettingBase*> SettingManager::GroupMembers(const std::string& group) const {
  std::lock_guard<std::mutex> lock(data_->mutex);
  auto it = data_->groups.find(group);
  if (it == data_->groups.end()) return {};
  return std::vector<SettingBase*>(it->second.members.begin(), it->second.members.end());
}

}  // namespace base
}  // namespace ferrun
