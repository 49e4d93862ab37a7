/*
 * Copies a string byte by byte, writing a backslash and a letter or the character itself for those
 * that need escaping.
 */
#include "ferrun/base/escape_string.h"

namespace ferrun {
namespace base {

std::string EscapeString(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    char letter = 0;
    switch (c) {
      case '\a': letter = 'a'; break;
      case '\b': letter = 'b'; break;
      case '\t': letter = 't'; break;
      case '\n': letter = 'n'; break;
      case '\v': letter = 'v'; break;
      case '\f': letter = 'f'; break;
      case '\r': letter = 'r'; break;
      case '"':
      case '\'':
      case '\\': letter = c; break;
      default: break;
    }
    // 0 means no escape, so a NUL byte in the text takes the plain branch and is copied as it is.
    if (letter != 0) {
      escaped += '\\';
      escaped += letter;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace base
}  // namespace ferrun
