// tumbrex/client/simple_string_dictionary.cc

#include "tumbrex/client/simple_string_dictionary.h"

#include <algorithm>
#include <cstring>

namespace tumbrex {
namespace {

// Copies the first `size - 1` bytes of `text` at most, then a NUL.
template <size_t size>
void CopyText(std::string_view text, char (&out)[size]) {
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

void SimpleStringDictionary::SetKeyValue(std::string_view key, std::string_view value) {
  if (key.empty() || key[0] == '\0') return;
  // Stored keys hold 255 bytes at most; looking a longer key up whole would
  // never find it and would take a new entry on every update.
  key = key.substr(0, kKeySize - 1);
  Entry* entry = Find(key);
  if (entry == nullptr) {
    for (Entry& candidate : entries_) {
      if (!candidate.is_active()) {
        entry = &candidate;
        break;
      }
    }
    if (entry == nullptr) return;
    CopyText(key, entry->key);
  }
  CopyText(value, entry->value);
}

SimpleStringDictionary::Entry* SimpleStringDictionary::Find(std::string_view key) {
  for (Entry& entry : entries_) {
    if (entry.key[key.size()] == '\0' && std::strncmp(entry.key, key.data(), key.size()) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace tumbrex
