// char_classes.h: the classes of ASCII bytes shared by the canonicalizers.
//
// Each byte value has a set of class bits. No control byte, space, 0x7F or
// byte of 0x80 and above belongs to any class.

#ifndef URL_CHAR_CLASSES_H_
#define URL_CHAR_CLASSES_H_

namespace url {

enum CharClass : unsigned char {
  // Copied unescaped into a query.
  kQueryChar = 1 << 0,
  // Copied unescaped into a user name or password.
  kUserInfoChar = 1 << 1,
  // May appear in an IPv4 address: '.', hex digits, 'x' and 'X'.
  kIPv4Char = 1 << 2,
  kHexChar = 1 << 3,
  kDecimalChar = 1 << 4,
  kOctalChar = 1 << 5,
};

// The class bits of every byte value.
extern const unsigned char* const kCharClassTable;

// True when byte `c` belongs to `char_class`.
inline bool IsCharOfClass(unsigned char c, CharClass char_class) {
  return (kCharClassTable[c] & char_class) != 0;
}

// True for a UTF-16 unit that is an ASCII byte of `char_class`.
inline bool IsUnitOfClass(char16_t c, CharClass char_class) {
  return c < 0x80 && IsCharOfClass(static_cast<unsigned char>(c), char_class);
}

// Value 0 to 15 of a hexadecimal digit; needs IsCharOfClass(c, kHexChar).
inline int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace url

#endif  // URL_CHAR_CLASSES_H_
