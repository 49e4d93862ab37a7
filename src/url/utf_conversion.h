// utf_conversion.h: reading and writing UTF-8 and UTF-16 code points.
//
// A read succeeds only for a well-formed sequence that encodes a character:
// not a surrogate, not U+FDD0 to U+FDEF, and not a code point whose low 16
// bits are FFFE or FFFF. A failed read yields U+FFFD.

#ifndef URL_UTF_CONVERSION_H_
#define URL_UTF_CONVERSION_H_

#include <cstdint>

#include "url/canon_output.h"

namespace url {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Reads the code point that starts at `*pos` in `text` (which ends at `end`)
// into `*code_point`. An ill-formed sequence consumes its maximal subpart.
// Leaves `*pos` on the last byte consumed. Returns false, with U+FFFD, for an
// ill-formed sequence or a non-character.
bool ReadUtf8CodePoint(const char* text, int* pos, int end,
                       uint32_t* code_point);

// As ReadUtf8CodePoint for UTF-16: a surrogate pair gives one code point; a
// lone surrogate fails.
bool ReadUtf16CodePoint(const char16_t* text, int* pos, int end,
                        uint32_t* code_point);

// Stores the one to four UTF-8 bytes of `code_point` in `bytes` and returns
// their number; 0 above 0x10FFFF.
int EncodeUtf8(uint32_t code_point, unsigned char bytes[4]);

// Writes the UTF-8 bytes of `code_point` unescaped; nothing above 0x10FFFF.
void AppendUtf8Raw(uint32_t code_point, CanonOutputT<char>* output);

// Writes `code_point` as one UTF-16 unit, or as a surrogate pair above
// 0xFFFF.
void AppendUtf16Unit(uint32_t code_point, CanonOutputT<char16_t>* output);

// Converts `length` bytes of UTF-8 to UTF-16, writing U+FFFD for each failed
// read. Returns false when any code point was replaced.
bool ConvertUtf8ToUtf16(const char* text, int length,
                        CanonOutputT<char16_t>* output);

}  // namespace url

#endif  // URL_UTF_CONVERSION_H_
