// tumbrex/util/uuid.h
//
// `tumbrex::UUID` is the crash client's 16-byte identifier: the client
// identifier, the identity of a crash report and the name of its files. Its
// memory form (little-endian numeric fields, no padding) is what the
// database and settings files store; its text form is 36 lower-case
// hexadecimal characters, e.g. "03020100-0504-0706-0809-0a0b0c0d0e0f".

#ifndef TUMBREX_UTIL_UUID_H_
#define TUMBREX_UTIL_UUID_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tumbrex {

struct UUID {
  // All zero.
  UUID() = default;

  // Makes this a random (version 4, RFC 4122 variant) UUID from the system's
  // random source. Always returns true; a failing source ends the process.
  bool GenerateRandom();

  // The text form, e.g. "00000000-0000-0000-0000-000000000000".
  std::string ToString() const;
  std::wstring ToWideString() const;

  // Sets this UUID from its text form (either letter case). Returns false,
  // leaving this UUID unchanged, for a text that is not exactly 36
  // characters or does not scan as the 11 fields.
  bool ParseText(std::wstring_view text);

  bool operator==(const UUID& other) const;
  bool operator!=(const UUID& other) const { return !(*this == other); }

  uint32_t time_low = 0;
  uint16_t time_mid = 0;
  uint16_t time_hi_and_version = 0;
  uint8_t clock_seq_hi_and_reserved = 0;
  uint8_t clock_seq_low = 0;
  uint8_t node[6] = {};
};

static_assert(sizeof(UUID) == 16, "UUID must have its 16-byte memory form");

}  // namespace tumbrex

#endif  // TUMBREX_UTIL_UUID_H_
