// mini_sorrelite/base/string_number_conversions.cc

#include "mini_sorrelite/base/string_number_conversions.h"

#include <cctype>
#include <limits>

namespace base {
namespace {

// Unlike isdigit, this ignores the locale and accepts negative char values.
bool IsDigit(char character) { return character >= '0' && character <= '9'; }

}  // namespace

bool ParseSize(std::string_view text, size_t* value) {
  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  bool valid = true;
  size_t i = 0;
  // White space is skipped but spoils the result, so " 12" stores 12 and returns false. The cast
  // is needed because isspace is undefined for negative values.
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
    valid = false;
    ++i;
  }
  if (i < text.size() && text[i] == '+') ++i;
  *value = 0;
  if (i >= text.size() || !IsDigit(text[i])) return false;

  size_t result = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) {
      *value = result;
      return false;
    }
    const size_t digit = static_cast<size_t>(text[i] - '0');
    // Tested before multiplying, since size_t would wrap silently. With 64 bits,
    // 1844674407370955161 may be followed by 5 but not by 6.
    if (result > kMax / 10 || (result == kMax / 10 && digit > kMax % 10)) {
      *value = kMax;
      return false;
    }
    result = result * 10 + digit;
  }
  *value = result;
  return valid;
}

}  // namespace base
