// standard_schemes.cc: the standard-scheme list and the default-port table.

#include "url/standard_schemes.h"

#include <cstdint>
#include <cstring>

#include "url/internal/scheme_kind.h"
#include "url/url_text.h"

namespace url {

// A constant table: nothing to set up, safe for concurrent first use.
constexpr const char* StandardSchemes[kStandardSchemeCount] = {
    "http", "https",      "file",           "ftp",     "gopher",  "ws",
    "wss",  "filesystem", "quic-transport", "http-so", "https-so"};

namespace {

using internal::UrlKind;

// Length of the longest standard scheme, "quic-transport".
constexpr int kLongestStandardScheme = 14;

// Up to 16 bytes of a name, packed little-endian into two words, zero-padded.
struct PackedName {
  // Byte `i` of the name takes the eight bits from 8 * i up, bytes 0 to 7 in `low` and 8 to 15 in
  // `high`: "ws" packs to low 0x7377 and high 0.
  uint64_t low = 0;
  uint64_t high = 0;
  // kPath marks an empty slot, so a name added to the table must have another kind.
  UrlKind kind = UrlKind::kPath;
};

constexpr PackedName Pack(const char* name, UrlKind kind) {
  PackedName packed;
  for (int i = 0; name[i] != '\0'; ++i) {
    const uint64_t byte = static_cast<unsigned char>(name[i]);
    if (i < 8) {
      packed.low |= byte << (8 * i);
    } else {
      packed.high |= byte << (8 * (i - 8));
    }
  }
  packed.kind = kind;
  return packed;
}

// The names that select a kind other than the path kind, two slots for each
// length: the names of StandardSchemes, with "mailto".
struct KindTable {
  // The row index is the name length itself, hence the extra row that makes 14 a valid index.
  PackedName names[kLongestStandardScheme + 1][2] = {};
};

constexpr int Length(const char* name) {
  int n = 0;
  while (name[n] != '\0') ++n;
  return n;
}

// Usable in constant evaluation, unlike std::strcmp. Equal names reach their NUL together: "file"
// against "filesystem" stops after four bytes with NUL against 's', so they differ.
constexpr bool SameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

constexpr KindTable BuildKindTable() {
  KindTable t;
  auto add = [&t](const char* name, UrlKind kind) {
    PackedName* slots = t.names[Length(name)];
    // The second slot is taken once the first is filled, as by "file" after "http" in row 4. A
    // third name of the same length would silently overwrite the second.
    slots[slots[0].kind == UrlKind::kPath ? 0 : 1] = Pack(name, kind);
  };
  for (const char* name : StandardSchemes) {
    add(name, SameName(name, "file")         ? UrlKind::kFile
              : SameName(name, "filesystem") ? UrlKind::kFileSystem
                                             : UrlKind::kStandard);
  }
  // Shares row 6 with "gopher", which fills that row.
  add("mailto", UrlKind::kMailto);
  return t;
}

constexpr KindTable kKindTable = BuildKindTable();

struct LowerTable {
  unsigned char lower[256] = {};
};

constexpr LowerTable BuildLowerTable() {
  LowerTable t;
  for (int c = 0; c < 256; ++c) {
    t.lower[c] =
        static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return t;
}

constexpr LowerTable kLowerTable = BuildLowerTable();

}  // namespace

namespace internal {

// Packs the lower-cased bytes exactly as Pack does, so that a name is matched by comparing two
// words. The two loops must keep the same byte order.
UrlKind KindOfScheme(const char* text, const TextSpan& scheme) {
  const int length = scheme.length;
  // Must precede the lookup: it keeps the row index within 1 to 14 and the shifts below 64.
  if (length <= 0 || length > kLongestStandardScheme) return UrlKind::kPath;
  const char* name = text + scheme.begin;
  uint64_t low = 0, high = 0;
  for (int i = 0; i < length; ++i) {
    const uint64_t byte =
        kLowerTable.lower[static_cast<unsigned char>(name[i])];
    if (i < 8) {
      low |= byte << (8 * i);
    } else {
      high |= byte << (8 * (i - 8));
    }
  }
  // Both slots are compared, so that the result costs no branch on them.
  const PackedName* slots = kKindTable.names[length];
  UrlKind kind = UrlKind::kPath;
  // Names in one row differ, so at most one filled slot matches. An empty slot matches only a name
  // of NUL bytes, and yields kPath again.
  if (low == slots[0].low && high == slots[0].high) kind = slots[0].kind;
  if (low == slots[1].low && high == slots[1].high) kind = slots[1].kind;
  return kind;
}

}  // namespace internal

// "mailto" has a kind of its own in the table but is not a standard scheme.
bool IsStandardScheme(const char* text, const TextSpan& scheme) {
  const internal::UrlKind kind = internal::KindOfScheme(text, scheme);
  return kind == internal::UrlKind::kStandard ||
         kind == internal::UrlKind::kFile ||
         kind == internal::UrlKind::kFileSystem;
}

bool SchemeSegmentEquals(const char* text, const TextSpan& scheme,
                         const char* name) {
  const int name_length = static_cast<int>(std::strlen(name));
  // Settled from the lengths alone, so a span without bytes is never read.
  if (scheme.length <= 0) return name_length == 0;
  return AsciiLowerEquals(text + scheme.begin, scheme.length, name,
                          name_length);
}

int DefaultPortOf(const char* scheme, int length) {
  auto is = [&](const char* name) {
    // Reads `length` bytes of both sides, so each case below may list only names of exactly its
    // length. `scheme` needs no closing NUL.
    return std::memcmp(scheme, name, length) == 0;
  };
  switch (length) {
    case 2:
      if (is("ws")) return 80;
      break;
    case 3:
      if (is("ftp")) return 21;
      if (is("wss")) return 443;
      break;
    case 4:
      if (is("http")) return 80;
      break;
    case 5:
      if (is("https")) return 443;
      break;
    case 6:
      if (is("gopher")) return 70;
      break;
    case 7:
      if (is("http-so")) return 80;
      break;
    case 8:
      if (is("https-so")) return 443;
      break;
    default:
      break;
  }
  // Reached by "file", "filesystem" and "quic-transport", and by names in upper case such as
  // "HTTP".
  return kPortUnspecified;
}

}  // namespace url
