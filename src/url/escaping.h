// escaping.h: percent escaping of bytes, code points and rejected text.
//
// An escaped byte is written as '%' and two upper-case hexadecimal digits.

#ifndef URL_ESCAPING_H_
#define URL_ESCAPING_H_

#include <cstdint>

#include "url/canon_output.h"
#include "url/char_classes.h"
#include "url/utf_conversion.h"

namespace url {

// Writes '%' and the two hexadecimal digits of `byte`.
void AppendPercentEscaped(unsigned char byte, CanonOutputT<char>* output);

// Writes each UTF-8 byte of `code_point` escaped; nothing above 0x10FFFF.
void AppendUtf8Escaped(uint32_t code_point, CanonOutputT<char>* output);

// Writes bytes `begin` to `end` of `text`, each byte for which
// `escape(byte)` is true starting a UTF-8 code point that is written escaped
// (U+FFFD when ill-formed); other bytes are copied. False when a sequence was
// ill-formed.
template <typename EscapePredicate>
bool AppendEscapedWhere(const char* text, int begin, int end,
                        EscapePredicate escape, CanonOutputT<char>* output) {
  bool success = true;
  for (int i = begin; i < end; ++i) {
    i = AppendWhile(
        text, i, end,
        [text, &escape](int k) {
          return !escape(static_cast<unsigned char>(text[k]));
        },
        [](char c) { return c; }, output);
    if (i == end) break;
    uint32_t code_point;
    success &= ReadUtf8CodePoint(text, &i, end, &code_point);
    AppendUtf8Escaped(code_point, output);
  }
  return success;
}

// Writes `length` bytes of `text`: ASCII bytes of `char_class` as they are,
// other ASCII bytes escaped, and each non-ASCII code point (U+FFFD when
// ill-formed) as escaped UTF-8.
void AppendTypedString(const char* text, int length, CharClass char_class,
                       CanonOutputT<char>* output);

// Writes units `begin` to `end` of a rejected text so that it still reads
// like the input: non-ASCII code points (U+FFFD when ill-formed) as escaped
// UTF-8, controls, space and 0x7F escaped, everything else copied.
void AppendBrokenText(const char* text, int begin, int end,
                      CanonOutputT<char>* output);
void AppendBrokenText(const char16_t* text, int begin, int end,
                      CanonOutputT<char>* output);

}  // namespace url

#endif  // URL_ESCAPING_H_
