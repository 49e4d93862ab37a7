// mini_sorrelite/base/utf_string_conversions.h
//
// Conversions between UTF-8 (narrow `std::string`) and UTF-16 (`std::wstring`
// on Windows, `std::u16string` everywhere), and the code-point readers and
// writers they are built from. Ill-formed input never fails: each maximal
// ill-formed subsequence becomes one U+FFFD REPLACEMENT CHARACTER.
//
//   std::wstring path = base::Utf8ToWide(utf8_text);
//   std::string text = base::WideToUtf8(path);

#ifndef MINI_SORRELITE_BASE_UTF_STRING_CONVERSIONS_H_
#define MINI_SORRELITE_BASE_UTF_STRING_CONVERSIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The code point that stands for an ill-formed sequence.
inline constexpr uint32_t kReplacementCodePoint = 0xFFFD;

// Decodes the UTF-8 sequence that starts at `*index` (which must be below
// `length`). Accepts exactly the well-formed sequences of the Unicode
// Standard. Returns true with the value in `*code_point` for a well-formed
// sequence; returns false for an ill-formed one, which then consumes its lead
// byte and the continuation bytes accepted before the failure. Either way
// `*index` moves past the consumed bytes.
bool ReadCodePoint(const char* text, size_t length, size_t* index, uint32_t* code_point);

// Decodes the UTF-16 unit or surrogate pair at `*index` (below `length`).
// A lone lead or trail surrogate is ill-formed: it returns false and consumes
// that one unit. `*index` moves past the consumed units.
bool ReadCodePoint(const wchar_t* text, size_t length, size_t* index, uint32_t* code_point);
bool ReadCodePoint(const char16_t* text, size_t length, size_t* index, uint32_t* code_point);

// Appends `code_point` (a Unicode scalar value) encoded as UTF-8 or UTF-16 to
// `output`; returns the number of bytes or units appended.
size_t WriteCodePoint(uint32_t code_point, std::string* output);
size_t WriteCodePoint(uint32_t code_point, std::wstring* output);
size_t WriteCodePoint(uint32_t code_point, std::u16string* output);

// UTF-8 to UTF-16.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::wstring Utf8ToWide(std::string_view utf8);

// UTF-16 to UTF-8.
std::string WideToUtf8(std::wstring_view wide);

}  // namespace base

#endif  // MINI_SORRELITE_BASE_UTF_STRING_CONVERSIONS_H_
