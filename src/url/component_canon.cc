// component_canon.cc: scheme, user information, port, query, fragment and
// opaque components.

#include "url/component_canon.h"

#include <cstdint>
#include <initializer_list>

#include "url/char_classes.h"
#include "url/escaping.h"
#include "url/url_split.h"
#include "url/utf_conversion.h"

namespace url {
namespace {

// Canonical scheme byte for each byte value: letters in lower case, digits,
// '+', '-' and '.' as they are; 0 for every other byte.
struct SchemeMap {
  char entry[256] = {};
};

constexpr SchemeMap BuildSchemeMap() {
  SchemeMap m;
  for (int c = 'a'; c <= 'z'; ++c) m.entry[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c)
    m.entry[c] = static_cast<char>(c - 'A' + 'a');
  for (int c = '0'; c <= '9'; ++c) m.entry[c] = static_cast<char>(c);
  for (const char c : {'+', '-', '.'}) m.entry[static_cast<int>(c)] = c;
  return m;
}

constexpr SchemeMap kSchemeMap = BuildSchemeMap();

char SchemeMapEntry(char c) {
  // The cast matters where char is signed: a byte of 0x80 or above would otherwise be a negative
  // index.
  return kSchemeMap.entry[static_cast<unsigned char>(c)];
}

bool IsAsciiAlpha(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool CanonScheme(const char* text, const TextSpan& span,
                 CanonOutputT<char>* output, TextSpan* out_span) {
  // The ':' is written even without a scheme, so the output holds ":" with an empty span in front
  // of it.
  if (span.length <= 0) {
    *out_span = TextSpan(output->length(), 0);
    output->push_back(':');
    return false;
  }
  const int begin = output->length();
  const int end = span.begin + span.length;
  bool success = true;
  for (int i = span.begin; i < end; ++i) {
    // Bytes after the first that have an entry are written as it.
    if (i != span.begin) {
      // The first byte skips this run because it must be a letter, while digits, '+', '-' and '.'
      // are accepted only later. In "1http" the '1' has an entry but falls through to the escaping
      // branch, and "http" is then copied here.
      i = AppendWhile(
          text, i, end, [text](int k) { return SchemeMapEntry(text[k]) != 0; },
          SchemeMapEntry, output);
      if (i == end) break;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char entry = SchemeMapEntry(static_cast<char>(c));
    // Past the first byte, the run above stops only at bytes without an entry, so this branch
    // serves a leading letter, such as 'H' written as 'h'.
    if (entry != 0 && (i != span.begin || IsAsciiAlpha(c))) {
      output->push_back(entry);
    } else if (c == '%') {
      // Escaping the '%' would turn "%41" into "%2541", and the text would grow again on each
      // pass.
      output->push_back('%');
      success = false;
    } else {
      uint32_t code_point;
      // `i` is passed by address so that a multi-byte sequence is consumed as one code point; the
      // loop's increment then moves on to what follows.
      ReadUtf8CodePoint(text, &i, end, &code_point);
      AppendUtf8Escaped(code_point, output);
      success = false;
    }
  }
  *out_span = MakeRange(begin, output->length());
  output->push_back(':');
  return success;
}

bool CanonUserInfo(const char* username_text, const TextSpan& username,
                   const char* password_text, const TextSpan& password,
                   CanonOutputT<char>* output, TextSpan* out_username,
                   TextSpan* out_password) {
  if (username.length <= 0 && password.length <= 0) {
    out_username->reset();
    out_password->reset();
    return true;
  }
  const int user_begin = output->length();
  // With a password but no user name the result is ":pw@", and the user name span is empty rather
  // than absent.
  if (username.length > 0) {
    AppendTypedString(username_text + username.begin, username.length,
                      kUserInfoChar, output);
  }
  *out_username = MakeRange(user_begin, output->length());
  if (password.length > 0) {
    output->push_back(':');
    const int password_begin = output->length();
    AppendTypedString(password_text + password.begin, password.length,
                      kUserInfoChar, output);
    *out_password = MakeRange(password_begin, output->length());
  } else {
    out_password->reset();
  }
  output->push_back('@');
  return true;
}

bool CanonPort(const char* text, const TextSpan& span, int default_port,
               CanonOutputT<char>* output, TextSpan* out_span) {
  const int port = ReadPortNumber(text, span);
  // Resetting the span, not just skipping the text, lets EffectivePort() fall back to the scheme's
  // default.
  if (port == kPortUnspecified || port == default_port) {
    out_span->reset();
    return true;
  }
  output->push_back(':');
  const int begin = output->length();
  if (port == kPortInvalid) {
    // The rejected text is kept in the output, with its span, so the invalid URL still shows what
    // was given.
    AppendBrokenText(text, span.begin, span.begin + span.length, output);
    *out_span = MakeRange(begin, output->length());
    return false;
  }
  // Five digits are enough for 65535, the largest value that gets here. They are produced lowest
  // first and written in reverse: 8081 is stored as 1, 8, 0, 8. The do-while makes port 0 write
  // one "0" instead of nothing.
  char digits[5];
  int n = 0;
  int value = port;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) output->push_back(digits[--n]);
  *out_span = MakeRange(begin, output->length());
  return true;
}

void CanonQuery(const char* text, const TextSpan& span,
                CanonOutputT<char>* output, TextSpan* out_span) {
  if (span.length < 0) {
    out_span->reset();
    return;
  }
  output->push_back('?');
  const int begin = output->length();
  AppendTypedString(text + span.begin, span.length, kQueryChar, output);
  *out_span = MakeRange(begin, output->length());
}

void CanonFragment(const char* text, const TextSpan& span,
                   CanonOutputT<char>* output, TextSpan* out_span) {
  if (span.length < 0) {
    out_span->reset();
    return;
  }
  output->push_back('#');
  const int begin = output->length();
  const int end = span.begin + span.length;
  for (int i = span.begin; i < end; ++i) {
    // Copies a run of bytes from 0x20 to 0x7F in one go, leaving the rest of the loop to the bytes
    // that stop it.
    i = AppendWhile(
        text, i, end,
        [text](int k) {
          const unsigned char c = static_cast<unsigned char>(text[k]);
          return c >= 0x20 && c < 0x80;
        },
        [](char c) { return c; }, output);
    // The run may reach the end, where text[i] would lie outside the component.
    if (i == end) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A NUL leaves no trace: 'a', NUL, 'b' becomes "ab".
    if (c == 0) continue;
    if (c < 0x20) {
      AppendPercentEscaped(c, output);
    } else if (c < 0x80) {
      output->push_back(static_cast<char>(c));
    } else {
      uint32_t code_point;
      // Moves `i` over the whole sequence, as in CanonScheme(), so its later bytes are not read
      // again as separate characters.
      ReadUtf8CodePoint(text, &i, end, &code_point);
      AppendUtf8Raw(code_point, output);
    }
  }
  *out_span = MakeRange(begin, output->length());
}

bool CanonOpaqueComponent(const char* text, const TextSpan& span,
                          char separator, CanonOutputT<char>* output,
                          TextSpan* out_span) {
  // An absent component cannot be malformed, so it counts as success.
  if (span.length < 0) {
    out_span->reset();
    return true;
  }
  if (separator != '\0') output->push_back(separator);
  const int begin = output->length();
  const int end = span.begin + span.length;
  // Space and 0x7F do not match the test and are copied, unlike in a query: "a b" stays as it is,
  // while byte 0x01 becomes "%01".
  const bool success = AppendEscapedWhere(
      text, span.begin, end,
      [](unsigned char c) { return c < 0x20 || c >= 0x80; }, output);
  *out_span = MakeRange(begin, output->length());
  return success;
}

}  // namespace url
