// url_text.cc: removal of tabs and line breaks, scheme name comparison.

#include "url/url_text.h"

#include <cstring>

#include "url/internal/byte_scan.h"

namespace url {
namespace {

bool IsRemovable(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// True when `text` holds a tab, line feed or carriage return. Eight bytes at
// a time: a word without a byte below 0x0E holds none of them. The last word
// overlaps the one before it rather than leaving bytes to test one by one.
bool HasRemovable(const char* text, int length) {
  auto word_has_removable = [text](int i) {
    if (internal::BytesBelow(internal::LoadWord(text + i), 0x0E) == 0) {
      return false;
    }
    for (int k = i; k < i + 8; ++k) {
      if (IsRemovable(text[k])) return true;
    }
    return false;
  };
  if (length < 8) {
    for (int i = 0; i < length; ++i) {
      if (IsRemovable(text[i])) return true;
    }
    return false;
  }
  for (int i = 0; i + 8 < length; i += 8) {
    if (word_has_removable(i)) return true;
  }
  return word_has_removable(length - 8);
}

}  // namespace

const char* StripTabsAndNewlines(const char* text, int length,
                                 CanonOutputT<char>* buffer, int* out_length) {
  if (!HasRemovable(text, length) ||
      (length > 5 && std::memcmp(text, "data:", 5) == 0)) {
    *out_length = length;
    return text;
  }
  const int start = buffer->length();
  for (int i = 0; i < length; ++i) {
    if (!IsRemovable(text[i])) buffer->push_back(text[i]);
  }
  *out_length = buffer->length() - start;
  return buffer->data() + start;
}

bool AsciiLowerEquals(const char* text, int length, const char* name,
                      int name_length) {
  if (length != name_length) return false;
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

}  // namespace url
