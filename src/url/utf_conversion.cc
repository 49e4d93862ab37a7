// utf_conversion.cc: UTF-8 and UTF-16 code point reading and writing.

#include "url/utf_conversion.h"

namespace url {
namespace {

// Splits the code space around the surrogates and U+FDD0 to U+FDEF. Masking with 0xFFFE ignores
// the lowest bit, so one test catches both U+1FFFE and U+1FFFF, and likewise in the other planes.
bool IsCharacter(uint32_t c) {
  if (c < 0xD800) return true;
  if (c >= 0xE000 && c <= 0xFDCF) return true;
  return c >= 0xFDF0 && c <= 0x10FFFF && (c & 0xFFFE) != 0xFFFE;
}

}  // namespace

// Needs `*pos` < `end`, as the lead byte is read unchecked. Stopping on the last byte consumed
// suits a loop whose own increment moves to the next sequence.
bool ReadUtf8CodePoint(const char* text, int* pos, int end,
                       uint32_t* code_point) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  const int start = *pos;
  const unsigned char lead = s[start];
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }

  int trail_count = 0;
  // Only the second byte has a range that depends on the lead: E0 and F0 raise the minimum to
  // refuse overlong forms, ED lowers the maximum to refuse surrogates, and F4 lowers it to stay
  // within 0x10FFFF.
  unsigned char second_low = 0x80, second_high = 0xBF;
  uint32_t value = 0;
  // C0 and C1 could only start overlong forms, so they fall to the last branch with stray trail
  // bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_count = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_count = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_count = 3;
    value = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    *code_point = kReplacementCharacter;
    return false;
  }

  for (int k = 1; k <= trail_count; ++k) {
    const int i = start + k;
    const unsigned char low = k == 1 ? second_low : 0x80;
    const unsigned char high = k == 1 ? second_high : 0xBF;
    // The offending byte is not consumed. For E2 82 41 the position stays on 82, and 41 is read
    // next as 'A'.
    if (i >= end || s[i] < low || s[i] > high) {
      *pos = i - 1;
      *code_point = kReplacementCharacter;
      return false;
    }
    // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
    value = (value << 6) | (s[i] & 0x3F);
  }
  *pos = start + trail_count;
  // The sequence is well formed here, so all of it stays consumed.
  if (!IsCharacter(value)) {
    *code_point = kReplacementCharacter;
    return false;
  }
  *code_point = value;
  return true;
}

bool ReadUtf16CodePoint(const char16_t* text, int* pos, int end,
                        uint32_t* code_point) {
  const uint32_t unit = text[*pos];
  uint32_t value = unit;
  if (unit >= 0xD800 && unit <= 0xDFFF) {
    // The bound is tested before the next unit is read; a trail surrogate in first place fails
    // too.
    const bool has_trail = unit <= 0xDBFF && *pos + 1 < end &&
                           text[*pos + 1] >= 0xDC00 && text[*pos + 1] <= 0xDFFF;
    if (!has_trail) {
      *code_point = kReplacementCharacter;
      return false;
    }
    ++*pos;
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    value = 0x10000 + ((unit - 0xD800) << 10) + (text[*pos] - 0xDC00);
  }
  if (!IsCharacter(value)) {
    *code_point = kReplacementCharacter;
    return false;
  }
  *code_point = value;
  return true;
}

int EncodeUtf8(uint32_t c, unsigned char bytes[4]) {
  if (c < 0x80) {
    bytes[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  if (c <= 0x10FFFF) {
    bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
  }
  return 0;
}

void AppendUtf8Raw(uint32_t c, CanonOutputT<char>* output) {
  unsigned char bytes[4];
  const int n = EncodeUtf8(c, bytes);
  for (int i = 0; i < n; ++i) output->push_back(static_cast<char>(bytes[i]));
}

void AppendUtf16Unit(uint32_t c, CanonOutputT<char16_t>* output) {
  if (c < 0x10000) {
    output->push_back(static_cast<char16_t>(c));
  } else {
    // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset after the shift: 0x1F600
    // gives 0x7D + 0xD7C0 = 0xD83D, then 0xDE00.
    output->push_back(static_cast<char16_t>((c >> 10) + 0xD7C0));
    output->push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

bool ConvertUtf8ToUtf16(const char* text, int length,
                        CanonOutputT<char16_t>* output) {
  bool success = true;
  for (int i = 0; i < length; ++i) {
    uint32_t code_point;
    // The call runs whatever `success` holds, so conversion goes on after a failure.
    success &= ReadUtf8CodePoint(text, &i, length, &code_point);
    AppendUtf16Unit(code_point, output);
  }
  return success;
}

}  // namespace url
