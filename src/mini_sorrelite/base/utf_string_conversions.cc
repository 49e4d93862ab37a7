// mini_sorrelite/base/utf_string_conversions.cc

#include "mini_sorrelite/base/utf_string_conversions.h"

namespace base {
namespace {

// Excludes the surrogates 0xD800 to 0xDFFF and everything above 0x10FFFF.
bool IsScalarValue(uint32_t value) {
  return value < 0xD800 || (value >= 0xE000 && value <= 0x10FFFF);
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Needs *index < length. It advances by at least one unit even on failure, so conversion loops
// always end.
template <typename Unit>
bool ReadUtf16CodePoint(const Unit* text, size_t length, size_t* index, uint32_t* code_point) {
  uint32_t unit = static_cast<uint32_t>(text[*index]);
  ++*index;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A lead surrogate at the end, or before anything but a trail surrogate, fails by itself. The
    // unit after it is not consumed and is read next.
    if (*index < length) {
      uint32_t trail = static_cast<uint32_t>(text[*index]);
      if (trail >= 0xDC00 && trail <= 0xDFFF) {
        // The constant below removes both surrogate bases and adds 0x10000 in one step: 0xD83D,
        // 0xDE00 gives 0x360F400 + 0xDE00 - 0x35FDC00 = 0x1F600.
        ++*index;
        *code_point = (unit << 10) + trail - 0x35FDC00;
        return true;
      }
    }
    *code_point = unit;
    return false;
  }
  *code_point = unit;
  // Trail surrogates alone, and units wider than 16 bits (possible only where
  // wchar_t has 32 bits), are not UTF-16.
  return IsScalarValue(unit) && unit <= 0xFFFF;
}

template <typename WideString>
size_t WriteUtf16CodePoint(uint32_t code_point, WideString* output) {
  using Unit = typename WideString::value_type;
  if (code_point > 0xFFFF) {
    // 0xD7C0 is 0xD800 less 0x40, the share of the 0x10000 offset after the shift. For 0x1F600
    // this gives 0x7D + 0xD7C0 = 0xD83D, and the next line gives 0xDE00.
    output->push_back(static_cast<Unit>((code_point >> 10) + 0xD7C0));
    output->push_back(static_cast<Unit>((code_point & 0x3FF) | 0xDC00));
    return 2;
  }
  output->push_back(static_cast<Unit>(code_point));
  return 1;
}

template <typename WideString>
WideString Utf8ToUtf16Impl(std::string_view utf8) {
  WideString output;
  if (utf8.empty()) return output;
  // Only a guess from the first byte: ASCII needs one unit per byte, other text fewer. The string
  // still grows if the guess is too small.
  output.reserve(static_cast<unsigned char>(utf8[0]) < 0x80 ? utf8.size() : utf8.size() / 2);
  size_t index = 0;
  while (index < utf8.size()) {
    uint32_t code_point;
    // Each failed read yields one replacement code point, and the conversion goes on with the next
    // unread byte.
    if (!ReadCodePoint(utf8.data(), utf8.size(), &index, &code_point)) {
      code_point = kReplacementCodePoint;
    }
    WriteUtf16CodePoint(code_point, &output);
  }
  return output;
}

}  // namespace

// Decodes one code point and needs *index < length. Restricting the first continuation byte
// rejects overlong forms, surrogates and values above 0x10FFFF as early as possible.
bool ReadCodePoint(const char* text, size_t length, size_t* index, uint32_t* code_point) {
  const unsigned char lead = static_cast<unsigned char>(text[*index]);
  ++*index;
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }
  // Number of continuation bytes and the allowed range of the first one.
  int continuations;
  unsigned char first_low = 0x80;
  unsigned char first_high = 0xBF;
  uint32_t value;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fail along with stray
  // continuation bytes.
  if (InRange(lead, 0xC2, 0xDF)) {
    continuations = 1;
    value = lead & 0x1F;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    continuations = 2;
    value = lead & 0x0F;
    // A lower byte after 0xE0 would encode a value under 0x800, which has a shorter form.
    if (lead == 0xE0) first_low = 0xA0;
    // Higher bytes after 0xED would encode surrogates.
    if (lead == 0xED) first_high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    continuations = 3;
    value = lead & 0x07;
    // A lower byte after 0xF0 would encode a value under 0x10000.
    if (lead == 0xF0) first_low = 0x90;
    // Higher bytes after 0xF4 would pass 0x10FFFF.
    if (lead == 0xF4) first_high = 0x8F;
  } else {
    *code_point = lead;
    return false;
  }
  for (int i = 0; i < continuations; ++i) {
    const unsigned char low = i == 0 ? first_low : 0x80;
    const unsigned char high = i == 0 ? first_high : 0xBF;
    // The byte that does not fit stays unread. In E2 82 41 the first two bytes fail together, and
    // 41 is then read as "A".
    if (*index >= length || !InRange(static_cast<unsigned char>(text[*index]), low, high)) {
      *code_point = value;
      return false;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (static_cast<unsigned char>(text[*index]) & 0x3F);
    ++*index;
  }
  *code_point = value;
  return IsScalarValue(value);
}

bool ReadCodePoint(const wchar_t* text, size_t length, size_t* index, uint32_t* code_point) {
  return ReadUtf16CodePoint(text, length, index, code_point);
}

bool ReadCodePoint(const char16_t* text, size_t length, size_t* index, uint32_t* code_point) {
  return ReadUtf16CodePoint(text, length, index, code_point);
}

// Picks the shortest form and returns its byte count, so 0x20AC becomes E2 82 AC. The code point
// is not validated here; the converters replace invalid input before calling.
size_t WriteCodePoint(uint32_t code_point, std::string* output) {
  if (code_point < 0x80) {
    output->push_back(static_cast<char>(code_point));
    return 1;
  }
  if (code_point < 0x800) {
    output->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    return 2;
  }
  if (code_point < 0x10000) {
    output->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    return 3;
  }
  // Four bytes carry 3 + 6 + 6 + 6 bits: 0x1F600 becomes F0 9F 98 80.
  output->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
  output->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
  output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
  output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  return 4;
}

size_t WriteCodePoint(uint32_t code_point, std::wstring* output) {
  return WriteUtf16CodePoint(code_point, output);
}

size_t WriteCodePoint(uint32_t code_point, std::u16string* output) {
  return WriteUtf16CodePoint(code_point, output);
}

std::u16string Utf8ToUtf16(std::string_view utf8) { return Utf8ToUtf16Impl<std::u16string>(utf8); }

std::wstring Utf8ToWide(std::string_view utf8) { return Utf8ToUtf16Impl<std::wstring>(utf8); }

std::string WideToUtf8(std::wstring_view wide) {
  std::string output;
  if (wide.empty()) return output;
  // A single UTF-16 unit takes at most three bytes and a surrogate pair takes four, so three per
  // unit is enough for text that starts outside ASCII.
  output.reserve(static_cast<uint32_t>(wide[0]) < 0x80 ? wide.size() : wide.size() * 3);
  size_t index = 0;
  while (index < wide.size()) {
    uint32_t code_point;
    // An unpaired surrogate has no UTF-8 form, so it is written as the replacement code point.
    if (!ReadCodePoint(wide.data(), wide.size(), &index, &code_point)) {
      code_point = kReplacementCodePoint;
    }
    WriteCodePoint(code_point, &output);
  }
  return output;
}

}  // namespace base
