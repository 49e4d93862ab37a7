/*
 * Checks parsing, text forms and listeners of settings, and how the registry follows their
 * lifetimes. The parsing tests run tables of inputs against a fresh setting in each round, so one
 * case can't affect the next. The registry tests use the process-wide SettingManager, so the names
 * and groups they expect to be empty must not be in use by other live settings of the test
 * program.
 */
#include "ferrun/base/setting.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ferrun/base/setting_manager.h"
#include "gtest/gtest.h"

namespace ferrun {
namespace base {
namespace {

bool Contains(const std::vector<SettingBase*>& members, const SettingBase* setting) {
  return std::find(members.begin(), members.end(), setting) != members.end();
}

TEST(SettingTest, BoolParsesExactWordsOnly) {
  const struct {
    const char* text;
    bool accepted;
    bool value;
  } kCases[] = {
      {"true", true, true},  {"  false trailing", true, false}, {"True", false, true},
      {"1", false, true},    {"", false, true},                 {"truex", false, true},
  };
  for (const auto& c : kCases) {
    // Starts as true, so a rejected text that still stored false would show. A text such as "1"
    // must leave both the value and the call count as they were.
    Setting<bool> setting("/test/bool_parse", true, "");
    int calls = 0;
    setting.RegisterListener("count", [&calls](SettingBase*) { ++calls; });
    EXPECT_EQ(setting.FromString(c.text), c.accepted) << c.text;
    EXPECT_EQ(setting.value(), c.value) << c.text;
    EXPECT_EQ(calls, c.accepted ? 1 : 0) << c.text;
  }
}

TEST(SettingTest, DoubleParsesALeadingNumber) {
  const struct {
    const char* text;
    bool accepted;
    double value;
  } kCases[] = {{"0.5 extra", true, 0.5}, {" 1e-3", true, 0.001}, {"abc", false, 0.25},
                {"", false, 0.25}};
  for (const auto& c : kCases) {
    // Starts at 0.25, which differs from the 0 that a failed stream read can store, so "abc" and
    // "" show that the old value survives.
    Setting<double> setting("/test/double_parse", 0.25, "doc");
    EXPECT_EQ(setting.FromString(c.text), c.accepted) << c.text;
    EXPECT_EQ(setting.value(), c.value) << c.text;
  }
}

TEST(SettingTest, TextForms) {
  const struct {
    double value;
    const char* text;
  } kCases[] = {{0.0, "0"}, {0.25, "0.25"}, {1.0 / 3.0, "0.333333333333"}, {1e20, "1e+20"}};
  for (const auto& c : kCases) {
    // The temporary setting is registered and unregistered within this statement.
    EXPECT_EQ(Setting<double>("/test/text", c.value, "").ToString(), c.text);
  }
  Setting<bool> flag("/test/flag", false, "");
  EXPECT_EQ(flag.ToString(), "false");
  EXPECT_EQ(flag.type_descriptor(), "bool");
  EXPECT_EQ(Setting<double>("/test/d", 0, "").type_descriptor(), "");
}

TEST(SettingTest, ListenersRunInKeyOrderWhileEnabled) {
  Setting<bool> setting("/test/listeners", false, "");
  std::string order;
  setting.RegisterListener("b", [&order](SettingBase*) { order += "b"; });
  setting.RegisterListener("a", [&order](SettingBase*) { order += "a"; });
  setting.FromString("false");  // notifies although the value is unchanged
  EXPECT_EQ(order, "ab");
  // The key "a" exists, so this replaces its function. With "b" removed below, the next parse adds
  // only "A" to "ab".
  setting.RegisterListener("a", [&order](SettingBase*) { order += "A"; });
  setting.RemoveListener("b");
  setting.RemoveListener("missing");
  setting.FromString("true");
  EXPECT_EQ(order, "abA");
}

TEST(SettingManagerTest, GroupsComeFromTheLeadingNameParts) {
  const struct {
    const char* name;
    std::vector<std::string> groups;
  } kCases[] = {
      {"/a/b/c", {"a", "a/b"}},
      {"solo", {"solo"}},
      {"/ferrun/net/AbstractNetworkManager/log_requests",
       {"ferrun", "ferrun/net", "ferrun/net/AbstractNetworkManager"}},
  };
  SettingManager* manager = SettingManager::GetInstance();
  for (const auto& c : kCases) {
    EXPECT_EQ(SettingManager::GroupNamesOf(c.name), c.groups) << c.name;
    auto setting = std::make_unique<Setting<bool>>(c.name, false, "");
    EXPECT_EQ(manager->FindSetting(c.name), setting.get());
    for (const std::string& group : c.groups) {
      EXPECT_TRUE(Contains(manager->GroupMembers(group), setting.get())) << group;
    }
    // Kept for comparing addresses after the object is destroyed; it must not be dereferenced
    // then.
    SettingBase* raw = setting.get();
    setting.reset();
    EXPECT_EQ(manager->FindSetting(c.name), nullptr);
    for (const std::string& group : c.groups) {
      EXPECT_FALSE(Contains(manager->GroupMembers(group), raw)) << group;
    }
  }
}

TEST(SettingManagerTest, SharedNamesLeaveNoDanglingEntries) {
  SettingManager* manager = SettingManager::GetInstance();
  const std::string name = "/shared/owner/value";
  auto first = std::make_unique<Setting<double>>(name, 1.0, "");
  auto second = std::make_unique<Setting<double>>(name, 2.0, "");
  EXPECT_EQ(manager->FindSetting(name), second.get());

  // Destroying the earlier one keeps the later one and drops it from groups.
  SettingBase* first_raw = first.get();
  // The first setting isn't the one found by name, so its group entries go while the name entry
  // stays.
  first.reset();
  EXPECT_EQ(manager->FindSetting(name), second.get());
  EXPECT_FALSE(Contains(manager->GroupMembers("shared/owner"), first_raw));
  EXPECT_TRUE(Contains(manager->GroupMembers("shared/owner"), second.get()));

  // Destroying the later one while an earlier one lives brings that one back.
  auto third = std::make_unique<Setting<double>>(name, 3.0, "");
  // Only the second setting is left in "shared/owner" under this name, so it takes the name entry
  // back.
  third.reset();
  EXPECT_EQ(manager->FindSetting(name), second.get());
  second.reset();
  EXPECT_EQ(manager->FindSetting(name), nullptr);
  // The group itself stays in the registry; its member set is what has become empty.
  EXPECT_TRUE(manager->GroupMembers("shared").empty());
}

}  // namespace
}  // namespace base
}  // namespace ferrun
