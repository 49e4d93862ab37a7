// escaping.cc: percent escaping of bytes, code points and rejected text.

#include "url/escaping.h"

#include <type_traits>

#include "url/utf_conversion.h"

namespace url {
namespace {

// Lets AppendBrokenTextT serve 8-bit and 16-bit text with one body; the specializations choose the
// UTF-8 or UTF-16 reader by unit type.
template <typename Unit>
bool ReadCodePoint(const Unit* text, int* pos, int end, uint32_t* code_point);

template <>
bool ReadCodePoint(const char* text, int* pos, int end, uint32_t* code_point) {
  return ReadUtf8CodePoint(text, pos, end, code_point);
}

template <>
bool ReadCodePoint(const char16_t* text, int* pos, int end,
                   uint32_t* code_point) {
  return ReadUtf16CodePoint(text, pos, end, code_point);
}

template <typename Unit>
void AppendBrokenTextT(const Unit* text, int begin, int end,
                       CanonOutputT<char>* output) {
  for (int i = begin; i < end; ++i) {
    // Going through the unsigned type matters where `char` is signed: the byte 0xC3 would
    // otherwise be widened to a huge value instead of 0xC3.
    const uint32_t unit =
        static_cast<typename std::make_unsigned<Unit>::type>(text[i]);
    if (unit >= 0x80) {
      uint32_t code_point;
      // Leaves `i` on the last unit read, so the loop's increment moves to the next code point.
      // The result can be ignored because an ill-formed sequence yields U+FFFD, which is what gets
      // written.
      ReadCodePoint(text, &i, end, &code_point);
      AppendUtf8Escaped(code_point, output);
    } else if (unit <= 0x20 || unit == 0x7F) {
      AppendPercentEscaped(static_cast<unsigned char>(unit), output);
    } else {
      output->push_back(static_cast<char>(unit));
    }
  }
}

}  // namespace

// For 0xE4 the high half is 14 and the low half 4, which gives "%E4".
void AppendPercentEscaped(unsigned char byte, CanonOutputT<char>* output) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  output->push_back('%');
  output->push_back(kHexDigits[byte >> 4]);
  output->push_back(kHexDigits[byte & 0xF]);
}

// U+20AC encodes to three bytes and becomes "%E2%82%AC". For a value above 0x10FFFF the encoder
// returns no bytes, so the loop writes nothing.
void AppendUtf8Escaped(uint32_t code_point, CanonOutputT<char>* output) {
  unsigned char utf8[4];
  const int n = EncodeUtf8(code_point, utf8);
  for (int i = 0; i < n; ++i) AppendPercentEscaped(utf8[i], output);
}

void AppendTypedString(const char* text, int length, CharClass char_class,
                       CanonOutputT<char>* output) {
  for (int i = 0; i < length; ++i) {
    // Copies a run of class bytes in one go; `i` is then the index of the first byte not yet
    // written.
    i = AppendWhile(
        text, i, length,
        [text, char_class](int k) {
          return IsCharOfClass(static_cast<unsigned char>(text[k]), char_class);
        },
        [](char c) { return c; }, output);
    // Without this check a text that ends in class bytes would be read past its end.
    if (i == length) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      uint32_t code_point;
      ReadUtf8CodePoint(text, &i, length, &code_point);
      // Tested again so that a class byte is copied, not escaped, wherever the run above stopped.
      AppendUtf8Escaped(code_point, output);
    } else if (IsCharOfClass(c, char_class)) {
      output->push_back(static_cast<char>(c));
    } else {
      AppendPercentEscaped(c, output);
    }
  }
}

void AppendBrokenText(const char* text, int begin, int end,
                      CanonOutputT<char>* output) {
  AppendBrokenTextT(text, begin, end, output);
}

void AppendBrokenText(const char16_t* text, int begin, int end,
                      CanonOutputT<char>* output) {
  AppendBrokenTextT(text, begin, end, output);
}

}  // namespace url
