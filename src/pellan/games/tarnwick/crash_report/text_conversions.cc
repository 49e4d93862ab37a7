// pellan/games/tarnwick/crash_report/text_conversions.cc

#include "pellan/games/tarnwick/crash_report/text_conversions.h"

#include <cstdint>

#include "mini_sorrelite/base/utf_string_conversions.h"

namespace crash_reporter {

// Converts strictly between UTF-8 and UTF-16 by decoding one code point at a time and encoding it
// in the other form. The first ill-formed sequence ends the conversion and discards what was built
// so far.
std::optional<std::wstring> Utf8ToWideOptional(std::string_view utf8) {
  std::wstring wide;
  // Enough for any input: no UTF-8 byte yields more than one UTF-16 unit, and four bytes yield
  // two.
  wide.reserve(utf8.size());
  size_t index = 0;
  while (index < utf8.size()) {
    uint32_t code_point;
    if (!base::ReadCodePoint(utf8.data(), utf8.size(), &index, &code_point)) return std::nullopt;
    base::WriteCodePoint(code_point, &wide);
  }
  return wide;
}

std::optional<std::string> WideToUtf8Optional(std::wstring_view wide) {
  std::string utf8;
  // Only a starting size, since one unit such as U+20AC takes three bytes.
  utf8.reserve(wide.size());
  size_t index = 0;
  while (index < wide.size()) {
    uint32_t code_point;
    if (!base::ReadCodePoint(wide.data(), wide.size(), &index, &code_point)) return std::nullopt;
    base::WriteCodePoint(code_point, &utf8);
  }
  return utf8;
}

std::string WideToUtf8OrFailed(std::wstring_view wide) {
  return WideToUtf8Optional(wide).value_or("[failed]");
}

}  // namespace crash_reporter
