// tumbrex/client/simple_string_dictionary.h
//
// `tumbrex::SimpleStringDictionary` holds the run-time annotations (key and
// value texts) that go into every crash report. The handler program reads it
// straight out of this process's memory, so its layout is shared with that
// program: 64 entries back to back, each a 256-byte key and a 256-byte
// value, every text NUL-terminated and at most 255 bytes long. An entry is in
// use when its key's first byte is not NUL. It never allocates and writes an
// entry in place, key first, value second.
//
//   tumbrex::SimpleStringDictionary annotations;
//   annotations.SetKeyValue("channel", "beta");
//   annotations.SetKeyValue("channel", "stable");   // replaces the value

#ifndef TUMBREX_CLIENT_SIMPLE_STRING_DICTIONARY_H_
#define TUMBREX_CLIENT_SIMPLE_STRING_DICTIONARY_H_

#include <cstddef>
#include <string_view>

namespace tumbrex {

class SimpleStringDictionary {
 public:
  static constexpr size_t kNumEntries = 64;
  static constexpr size_t kKeySize = 256;
  static constexpr size_t kValueSize = 256;

  struct Entry {
    char key[kKeySize];
    char value[kValueSize];

    bool is_active() const { return key[0] != '\0'; }
  };

  // Every byte zero: no entry in use.
  SimpleStringDictionary() = default;

  // Sets or replaces the value of `key`. A key is cut to its first 255 bytes
  // before it is looked up, so a longer key keeps one entry; a value is cut
  // to its first 255 bytes. An empty key, or one that begins with NUL, does
  // nothing, and so does a new key when all 64 entries are in use.
  void SetKeyValue(std::string_view key, std::string_view value);

  // The entry at `index`, which must be below kNumEntries.
  const Entry& entry(size_t index) const { return entries_[index]; }

 private:
  Entry* Find(std::string_view key);

  Entry entries_[kNumEntries] = {};
};

static_assert(sizeof(SimpleStringDictionary) == 32768, "the handler program reads 32768 bytes");

}  // namespace tumbrex

#endif  // TUMBREX_CLIENT_SIMPLE_STRING_DICTIONARY_H_
