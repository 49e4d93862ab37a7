#include "tumbrex/client/simple_string_dictionary.h"

#include <map>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tumbrex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// The entries in use, by index.
std::map<size_t, std::pair<std::string, std::string>> InUse(
    const SimpleStringDictionary& dictionary) {
  std::map<size_t, std::pair<std::string, std::string>> entries;
  for (size_t i = 0; i < SimpleStringDictionary::kNumEntries; ++i) {
    const SimpleStringDictionary::Entry& entry = dictionary.entry(i);
    if (entry.is_active()) entries[i] = {entry.key, entry.value};
  }
  return entries;
}

TEST(SimpleStringDictionaryTest, SetsReplacesAndIgnoresEmptyKeys) {
  SimpleStringDictionary dictionary;
  EXPECT_THAT(InUse(dictionary), IsEmpty());
  dictionary.SetKeyValue("channel", "beta");
  dictionary.SetKeyValue("build", "");
  dictionary.SetKeyValue("channel", "stable");
  dictionary.SetKeyValue("", "ignored");
  dictionary.SetKeyValue(std::string_view("\0x", 2), "ignored");
  // A key is found only as a whole, never as a prefix of another.
  dictionary.SetKeyValue("chan", "short");
  EXPECT_THAT(InUse(dictionary),
              ElementsAre(Pair(0, Pair("channel", "stable")), Pair(1, Pair("build", "")),
                          Pair(2, Pair("chan", "short"))));
}

TEST(SimpleStringDictionaryTest, DropsKeysBeyondTheLastEntry) {
  SimpleStringDictionary dictionary;
  for (int i = 0; i < 65; ++i) dictionary.SetKeyValue("key" + std::to_string(i), "v");
  const auto entries = InUse(dictionary);
  ASSERT_EQ(entries.size(), 64u);
  EXPECT_EQ(entries.at(63).first, "key63");
  // A full dictionary still updates the keys it holds.
  dictionary.SetKeyValue("key0", "updated");
  EXPECT_EQ(InUse(dictionary).at(0).second, "updated");
}

TEST(SimpleStringDictionaryTest, CutsLongTextsTo255Bytes) {
  SimpleStringDictionary dictionary;
  const std::string long_key(300, 'k');
  dictionary.SetKeyValue(long_key, std::string(300, 'v'));
  // Updating the long key replaces its value instead of taking an entry;
  // another key with the same first 255 bytes is the same key.
  dictionary.SetKeyValue(long_key, "second");
  dictionary.SetKeyValue(long_key.substr(0, 255) + "other tail", "third");
  EXPECT_THAT(InUse(dictionary),
              ElementsAre(Pair(0, Pair(std::string(255, 'k'), "third"))));

  dictionary.SetKeyValue("short", std::string(300, 'v'));
  EXPECT_EQ(InUse(dictionary).at(1).second, std::string(255, 'v'));
}

}  // namespace
}  // namespace tumbrex
