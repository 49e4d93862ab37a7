// mini_sorrelite/base/string_number_conversions.h
//
// Parsing of decimal sizes.

#ifndef MINI_SORRELITE_BASE_STRING_NUMBER_CONVERSIONS_H_
#define MINI_SORRELITE_BASE_STRING_NUMBER_CONVERSIONS_H_

#include <cstddef>
#include <string_view>

namespace base {

// Parses `text` as a decimal `size_t`, optionally after a "+". Returns true
// only when the whole text is that number. On false, `*value` still holds
// what was parsed: the value of the digits before a stray character (also
// when leading white space made the text invalid), SIZE_MAX on overflow, and
// 0 when no digit came first (an empty text, blanks only, or a "-").
bool ParseSize(std::string_view text, size_t* value);

}  // namespace base

#endif  // MINI_SORRELITE_BASE_STRING_NUMBER_CONVERSIONS_H_
