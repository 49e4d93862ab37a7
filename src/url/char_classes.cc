// char_classes.cc: the table of shared character classes.

#include "url/char_classes.h"

namespace url {
namespace {

struct ClassTable {
  unsigned char bits[256] = {};
};

// Both ends are included. Bits are OR-ed in, so a byte gathers classes over several calls: '7'
// ends up in all six.
constexpr void Mark(ClassTable& t, int first, int last, unsigned char bit) {
  for (int c = first; c <= last; ++c) t.bits[c] |= bit;
}

constexpr ClassTable BuildTable() {
  ClassTable t;
  // The printable bytes left out are '"', '#', ''', '<' and '>'. '%' (0x25) is in, so existing
  // escapes are not escaped again.
  Mark(t, 0x21, 0x21, kQueryChar);
  Mark(t, 0x24, 0x26, kQueryChar);
  Mark(t, 0x28, 0x3B, kQueryChar);
  Mark(t, 0x3D, 0x3D, kQueryChar);
  Mark(t, 0x3F, 0x7E, kQueryChar);

  // Delimiters such as '/', ':', '?' and '@' are left out, so inside a name or password they are
  // escaped and cannot end it early.
  Mark(t, 0x21, 0x21, kUserInfoChar);
  Mark(t, 0x24, 0x26, kUserInfoChar);
  Mark(t, 0x28, 0x2E, kUserInfoChar);
  Mark(t, 0x30, 0x39, kUserInfoChar);
  Mark(t, 0x41, 0x5A, kUserInfoChar);
  Mark(t, 0x5F, 0x5F, kUserInfoChar);
  Mark(t, 0x61, 0x7A, kUserInfoChar);
  Mark(t, 0x7E, 0x7E, kUserInfoChar);

  Mark(t, '0', '9', kHexChar | kDecimalChar | kIPv4Char);
  Mark(t, '0', '7', kOctalChar);
  Mark(t, 'A', 'F', kHexChar | kIPv4Char);
  Mark(t, 'a', 'f', kHexChar | kIPv4Char);
  Mark(t, '.', '.', kIPv4Char);
  Mark(t, 'X', 'X', kIPv4Char);
  Mark(t, 'x', 'x', kIPv4Char);
  return t;
}

constexpr ClassTable kTable = BuildTable();

}  // namespace

const unsigned char* const kCharClassTable = kTable.bits;

}  // namespace url
