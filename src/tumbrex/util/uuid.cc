// tumbrex/util/uuid.cc

#include "tumbrex/util/uuid.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "mini_sorrelite/base/rand_util.h"
#include "mini_sorrelite/base/string_printf.h"
#include "mini_sorrelite/base/utf_string_conversions.h"

namespace tumbrex {
namespace {

// Whether `text` (36 bytes) has hexadecimal digits everywhere but at the four
// dashes. sscanf alone would also take blanks, signs, "0x" and short fields.
bool HasTextLayout(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The dashes follow groups of 8, 4, 4 and 4 digits, which leaves 12 for the last.
    const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast matters for bytes of 0x80 and above, which as a negative char would be outside what
    // isxdigit() accepts.
    if (dash_position ? text[i] != '-' : !isxdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool UUID::GenerateRandom() {
  base::RandBytes(this, sizeof(*this));
  // The top four bits become the version and the other twelve stay random: 0x0706 turns into
  // 0x4706.
  time_hi_and_version = (time_hi_and_version & 0x0FFF) | 0x4000;
  // The top two bits become binary 10, so the byte lies between 0x80 and 0xBF; 0xFF turns into
  // 0xBF.
  clock_seq_hi_and_reserved = (clock_seq_hi_and_reserved & 0x3F) | 0x80;
  return true;
}

std::string UUID::ToString() const {
  // The first three fields are printed as numbers, so their bytes appear reversed from memory: 00
  // 01 02 03 reads "03020100". The remaining bytes appear in memory order.
  return base::FormatToString("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", time_low,
                              time_mid, time_hi_and_version, clock_seq_hi_and_reserved,
                              clock_seq_low, node[0], node[1], node[2], node[3], node[4], node[5]);
}

std::wstring UUID::ToWideString() const { return base::Utf8ToWide(ToString()); }

bool UUID::ParseText(std::wstring_view text) {
  const std::string utf8 = base::WideToUtf8(text);
  // The size is counted in UTF-8 bytes, so 35 characters with one two-byte character pass it; the
  // layout check then rejects the non-ASCII bytes.
  if (utf8.size() != 36 || !HasTextLayout(utf8)) return false;
  // Scanned into a separate value so that a failure leaves this UUID as it was.
  UUID parsed;
  const int fields =
      sscanf(utf8.c_str(), "%08x-%04hx-%04hx-%02hhx%02hhx-%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx",
             &parsed.time_low, &parsed.time_mid, &parsed.time_hi_and_version,
             &parsed.clock_seq_hi_and_reserved, &parsed.clock_seq_low, &parsed.node[0],
             &parsed.node[1], &parsed.node[2], &parsed.node[3], &parsed.node[4], &parsed.node[5]);
  if (fields != 11) return false;
  *this = parsed;
  return true;
}

// Comparing raw memory works because the structure has no padding: its fields add up to the 16
// bytes asserted in the header.
bool UUID::operator==(const UUID& other) const { return memcmp(this, &other, sizeof(*this)) == 0; }

}  // namespace tumbrex
