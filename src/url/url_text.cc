// url_text.cc: removal of tabs and line breaks, scheme name comparison.

#include "url/url_text.h"

#include <cstring>

namespace url {
namespace {

bool IsRemovable(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

const char* StripTabsAndNewlines(const char* text, int length,
                                 CanonOutputT<char>* buffer, int* out_length) {
  bool found = false;
  for (int i = 0; i < length && !found; ++i) found = IsRemovable(text[i]);
  if (!found || (length > 5 && std::memcmp(text, "data:", 5) == 0)) {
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
