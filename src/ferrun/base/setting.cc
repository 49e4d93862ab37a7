/*
 * Implements typed settings that register themselves, turn their value into text and back, and
 * tell listeners about each successful parse. The base constructor enters the setting in the
 * registry and the base destructor takes it out. FromString reads one word or number from the
 * text, stores it and then notifies, so listeners see the new value.
 */
#include "ferrun/base/setting.h"

#include <sstream>
#include <vector>

#include "ferrun/base/setting_manager.h"

namespace ferrun {
namespace base {

SettingBase::SettingBase(std::string name, std::string documentation, std::string type_descriptor)
    : name_(std::move(name)),
      documentation_(std::move(documentation)),
      type_descriptor_(std::move(type_descriptor)) {
  // Runs before the derived part exists, so registration may use the name and the listeners but
  // must not call ToString or FromString.
  SettingManager::GetInstance()->Register(this);
}

SettingBase::~SettingBase() { SettingManager::Unregister(this); }

void SettingBase::RegisterListener(const std::string& key, ListenerFunction function) {
  Listener& listener = listeners_[key];
  listener.function = std::move(function);
  listener.enabled = true;
}

void SettingBase::RemoveListener(const std::string& key) { listeners_.erase(key); }

void SettingBase::NotifyListeners() {
  for (auto& [key, listener] : listeners_) {
    if (listener.enabled && listener.function) listener.function(this);
  }
}

template <>
Setting<bool>::Setting(std::string name, bool default_value, std::string documentation)
    : SettingBase(std::move(name), std::move(documentation), "bool"), value_(default_value) {}

template <>
std::string Setting<bool>::ToString() const {
  return value_ ? "true" : "false";
}

template <>
bool Setting<bool>::FromString(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  if (in.fail() || (word != "true" && word != "false")) return false;
  value_ = word == "true";
  NotifyListeners();
  return true;
}

template <>
Setting<double>::Setting(std::string name, double default_value, std::string documentation)
    : SettingBase(std::move(name), std::move(documentation), ""), value_(default_value) {}

template <>
std::string Setting<double>::ToString() const {
  std::ostringstream out;
  // Twelve digits don't carry every double exactly: 1.0 / 3.0 becomes "0.333333333333", which
  // parses back to a slightly different value.
  out.precision(12);
  out << value_;
  return out.str();
}

template <>
bool Setting<double>::FromString(const std::string& text) {
  std::istringstream in(text);
  double value;
  in >> value;
  // A failed read may have overwritten the local value, which is why value_ is assigned only after
  // this test.
  if (in.fail()) return false;
  value_ = value;
  NotifyListeners();
  return true;
}

}  // namespace base
}  // namespace ferrun
