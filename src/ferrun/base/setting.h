// setting.h: named run-time settings with text forms and listeners.
//
// A `Setting<T>` is a typed value with a name such as
// "/ferrun/net/AbstractNetworkManager/log_requests", a documentation text and
// listeners. It is registered with the process-wide `SettingManager`
// (setting_manager.h) for its whole life. `FromString` parses a text form
// and, on success, notifies the listeners (even when the value stays the
// same). Changing a setting while another thread reads it is not supported.
//
//   ferrun::base::Setting<bool> verbose("/app/verbose", false, "");
//   verbose.FromString("true");  // verbose.value() == true

#ifndef FERRUN_BASE_SETTING_H_
#define FERRUN_BASE_SETTING_H_

#include <functional>
#include <string>

#include "ferrun/base/referent_ptr.h"
#include "ferrun/base/source_containers.h"

namespace ferrun {
namespace base {

class SettingBase {
 public:
  using ListenerFunction = std::function<void(SettingBase*)>;
  struct Listener {
    ListenerFunction function;
    bool enabled = true;
  };

  SettingBase(const SettingBase&) = delete;
  SettingBase& operator=(const SettingBase&) = delete;
  // Removes the registration.
  virtual ~SettingBase();

  // The value's text form.
  virtual std::string ToString() const = 0;
  // Parses `text`; on success stores the value, notifies and returns true.
  // Otherwise the value is unchanged and the result is false.
  virtual bool FromString(const std::string& text) = 0;

  const std::string& name() const { return name_; }
  const std::string& documentation() const { return documentation_; }
  // "bool" for Setting<bool>, empty otherwise.
  const std::string& type_descriptor() const { return type_descriptor_; }

  // Adds an enabled listener under `key`, replacing the function of an
  // existing one.
  void RegisterListener(const std::string& key, ListenerFunction function);
  // Erases the listener under `key`; no effect when there is none.
  void RemoveListener(const std::string& key);
  // Calls each enabled listener, in key order, with this setting.
  void NotifyListeners();

 protected:
  // Copies the texts and registers the setting.
  SettingBase(std::string name, std::string documentation, std::string type_descriptor);

 private:
  friend class SettingManager;

  std::string name_;
  std::string documentation_;
  std::string type_descriptor_;
  // Settings have no memory source of their own: the default source.
  SourceMap<std::string, Listener> listeners_;
  // The registry's data (a SettingManager::SettingData), kept alive while
  // this setting is registered.
  ReferentPtr<Shareable> registry_data_;
};

template <typename T>
class Setting : public SettingBase {
 public:
  Setting(std::string name, T default_value, std::string documentation);

  const T& value() const { return value_; }

  std::string ToString() const override;
  bool FromString(const std::string& text) override;

 private:
  T value_;
};

// Setting<bool>: "true" or "false", exactly.
template <>
Setting<bool>::Setting(std::string name, bool default_value, std::string documentation);
template <>
std::string Setting<bool>::ToString() const;
template <>
bool Setting<bool>::FromString(const std::string& text);

// Setting<double>: 12 significant digits; parses a leading number.
template <>
Setting<double>::Setting(std::string name, double default_value, std::string documentation);
template <>
std::string Setting<double>::ToString() const;
template <>
bool Setting<double>::FromString(const std::string& text);

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_SETTING_H_
