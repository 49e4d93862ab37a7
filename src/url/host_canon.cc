// host_canon.cc: host names, escapes and international names.

#include "url/host_canon.h"

#include <type_traits>

#include "url/char_classes.h"
#include "url/escaping.h"
#include "url/host_result.h"
#include "url/ip_address.h"
#include "url/url_idna_icu.h"
#include "url/utf_conversion.h"

namespace url {
namespace {

// Host character map entries other than the byte to write.
constexpr char kInvalid = 0;
// Every byte the map writes is greater than this, so `entry > kEscape` separates bytes to write
// from the two markers.
constexpr char kEscape = 1;

// Covers ASCII only; a unit must be known to be below 0x80 before it is used as an index.
struct HostMap {
  char entry[128] = {};
};

constexpr HostMap BuildHostMap() {
  HostMap m;  // Everything starts invalid.
  // These are written escaped but leave the host valid. Characters named in none of the loops,
  // such as '^' and '%', stay invalid: they are escaped too, but the host is rejected.
  for (const char c : {' ', '!', '"', '#', '$', '&', '\'', '(', ')', '*', ',',
                       '<', '=', '>', '@', '`', '{', '|', '}'}) {
    m.entry[static_cast<int>(c)] = kEscape;
  }
  for (const char c : {'+', '-', '.', ':', '[', ']', '_'}) {
    m.entry[static_cast<int>(c)] = c;
  }
  for (char c = '0'; c <= '9'; ++c) m.entry[static_cast<int>(c)] = c;
  for (char c = 'a'; c <= 'z'; ++c) m.entry[static_cast<int>(c)] = c;
  // Lower-casing is part of the map, so 'N' is written as 'n' without a separate pass.
  for (char c = 'A'; c <= 'Z'; ++c) {
    m.entry[static_cast<int>(c)] = static_cast<char>(c - 'A' + 'a');
  }
  return m;
}

constexpr HostMap kHostMap = BuildHostMap();

// A counterpart of AppendPercentEscaped that can also write 16-bit output.
template <typename OutUnit>
void AppendEscapedUnit(unsigned char byte, CanonOutputT<OutUnit>* output) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  output->push_back('%');
  output->push_back(static_cast<OutUnit>(kHexDigits[byte >> 4]));
  output->push_back(static_cast<OutUnit>(kHexDigits[byte & 0xF]));
}

template <typename InUnit>
bool IsHexUnit(InUnit unit) {
  // The unsigned type has to come first: a negative `char` would pass the test against 0x80.
  const auto u = static_cast<typename std::make_unsigned<InUnit>::type>(unit);
  return u < 0x80 && IsCharOfClass(static_cast<unsigned char>(u), kHexChar);
}

// An ASCII unit that the host map writes as a byte (itself or lower case).
template <typename InUnit>
bool IsPlainHostUnit(InUnit unit) {
  const auto u = static_cast<typename std::make_unsigned<InUnit>::type>(unit);
  return u < 0x80 && kHostMap.entry[u] > kEscape;
}

// Copies runs of plain units through the map and handles the others one at a time: escapes are
// decoded and judged like literal characters, and non-ASCII units are passed on and reported
// through `has_non_ascii`. An invalid character does not stop the loop, so the output always
// represents the whole host, even when the result is false.
template <typename InUnit, typename OutUnit>
bool CanonSimpleHostT(const InUnit* host, int count,
                      CanonOutputT<OutUnit>* output, bool* has_non_ascii) {
  using Unsigned = typename std::make_unsigned<InUnit>::type;
  *has_non_ascii = false;
  bool success = true;
  for (int i = 0; i < count; ++i) {
    i = AppendWhile(
        host, i, count, [host](int k) { return IsPlainHostUnit(host[k]); },
        [](InUnit unit) {
          return static_cast<OutUnit>(
              kHostMap.entry[static_cast<Unsigned>(unit)]);
        },
        output);
    if (i == count) break;
    uint32_t unit = static_cast<Unsigned>(host[i]);
    if (unit == '%') {
      // Both digits must lie inside the host. In "a%4" they do not, so the '%' itself is escaped,
      // the output is "a%254" and the host is rejected.
      if (i + 2 < count && IsHexUnit(host[i + 1]) && IsHexUnit(host[i + 2])) {
        // "%41" gives 4 * 16 + 1 = 65, an 'A', which the map below then writes as 'a'.
        unit = HexDigitValue(static_cast<unsigned char>(host[i + 1])) * 16 +
               HexDigitValue(static_cast<unsigned char>(host[i + 2]));
        i += 2;
      } else {
        AppendEscapedUnit('%', output);
        success = false;
        continue;
      }
    }
    if (unit >= 0x80) {
      output->push_back(static_cast<OutUnit>(unit));
      *has_non_ascii = true;
      continue;
    }
    // A decoded byte is not decoded again: "%25" becomes '%', which the map marks invalid, so it
    // is written back as "%25" and the host fails.
    const char entry = kHostMap.entry[unit];
    if (entry == kInvalid) {
      AppendEscapedUnit(static_cast<unsigned char>(unit), output);
      success = false;
    } else if (entry == kEscape) {
      AppendEscapedUnit(static_cast<unsigned char>(unit), output);
    } else {
      output->push_back(static_cast<OutUnit>(entry));
    }
  }
  return success;
}

// What a host byte tells before and after it is written.
enum HostByteFlag : unsigned char {
  kNotInIPv4 = 1,       // never in an IPv4 address
  kBracketOrColon = 2,  // '[', ']' or ':'
  kNonAscii = 4,
  kPercent = 8,
};

// `input` lets a host without escapes and non-ASCII bytes be classified from its source bytes,
// with no second scan of the output. `written` serves hosts whose output cannot be foretold byte
// by byte.
struct HostByteTables {
  // Flags kNotInIPv4 and kBracketOrColon of a byte of written host text.
  unsigned char written[256] = {};
  // For an input byte: kNonAscii or kPercent, else the flags of what
  // CanonSimpleHost writes for it.
  unsigned char input[256] = {};
};

HostByteTables BuildHostByteTables() {
  HostByteTables t;
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80 || !IsCharOfClass(static_cast<unsigned char>(c), kIPv4Char)) {
      t.written[c] = kNotInIPv4;
    }
  }
  for (const char c : {'[', ']', ':'}) {
    t.written[static_cast<unsigned char>(c)] |= kBracketOrColon;
  }
  // Has to follow the loops above, because it reads the finished `written` table. 'A' takes the
  // flags of 'a', the byte that is written for it.
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      t.input[c] = kNonAscii;
    } else if (c == '%') {
      t.input[c] = kPercent;
    } else if (kHostMap.entry[c] > kEscape) {
      t.input[c] = t.written[static_cast<unsigned char>(kHostMap.entry[c])];
    } else {
      t.input[c] = kNotInIPv4;  // Written as an escape, starting with '%'.
    }
  }
  return t;
}

const HostByteTables& HostBytes() {
  // Built on the first call and shared from then on; the language makes this initialization
  // thread-safe.
  static const HostByteTables tables = BuildHostByteTables();
  return tables;
}

// True for flags of written host text that CanonIPAddress certainly finds
// to be a name: it holds a byte that no IPv4 address holds, and no '[', ']'
// or ':', without which it is no IPv6 literal and not broken.
bool IsPlainName(unsigned char flags) {
  // A host with no flags at all, such as "0x7f.1", is not a plain name: it may be a number and has
  // to go through CanonIPAddress.
  return (flags & (kNotInIPv4 | kBracketOrColon)) == kNotInIPv4;
}

// Scans the host once to collect flags, writes it by the simple or the complex path, and then uses
// the flags to decide whether address parsing is needed at all. The text is first written as a
// name, and an address found in it replaces that text.
void RunHostProcedure(const char* text, const TextSpan& span,
                      CanonOutputT<char>* output, HostResult* result) {
  // An empty host counts as a name with an absent span and not as broken, so CanonHost returns
  // true for it.
  if (span.length <= 0) {
    result->kind = HostKind::kName;
    result->output_span.reset();
    return;
  }
  const char* host = text + span.begin;
  const HostByteTables& tables = HostBytes();
  unsigned char flags = 0;
  for (int i = 0; i < span.length; ++i) {
    flags |= tables.input[static_cast<unsigned char>(host[i])];
  }
  const bool has_non_ascii = (flags & kNonAscii) != 0;
  const bool has_escape = (flags & kPercent) != 0;

  const int begin = output->length();
  bool success;
  if (!has_non_ascii && !has_escape) {
    bool ignored;
    success = CanonSimpleHost(host, span.length, output, &ignored);
  } else {
    success =
        CanonComplexHost(host, span.length, has_non_ascii, has_escape, output);
    // The input flags do not describe decoded or converted text: "%5B" holds no bracket, but its
    // output does. So the flags are taken anew from what was written.
    flags = 0;
    for (int i = begin; i < output->length(); ++i) {
      flags |= tables.written[static_cast<unsigned char>(output->at(i))];
    }
  }

  // Comes first, so that a rejected host keeps its escaped text and is never parsed as an address.
  if (!success) {
    result->kind = HostKind::kBroken;
  } else if (IsPlainName(flags)) {
    result->kind = HostKind::kName;
  } else {
    // A separate buffer, because CanonIPAddress reads the host from `output` while it writes the
    // address.
    RawCanonOutput<64> address;
    CanonIPAddress(output->data(), MakeRange(begin, output->length()), &address,
                   result);
    if (result->kind == HostKind::kIPv4 || result->kind == HostKind::kIPv6) {
      output->set_length(begin);
      output->Append(address.data(), address.length());
    }
  }
  result->output_span = MakeRange(begin, output->length());
}

}  // namespace

bool CanonSimpleHost(const char* host, int count, CanonOutputT<char>* output,
                     bool* has_non_ascii) {
  return CanonSimpleHostT(host, count, output, has_non_ascii);
}

bool CanonSimpleHost(const char16_t* host, int count,
                     CanonOutputT<char16_t>* output, bool* has_non_ascii) {
  return CanonSimpleHostT(host, count, output, has_non_ascii);
}

bool CanonSimpleHost(const char16_t* host, int count,
                     CanonOutputT<char>* output, bool* has_non_ascii) {
  return CanonSimpleHostT(host, count, output, has_non_ascii);
}

// Decodes escapes first, then converts UTF-8 to UTF-16 for the international name step. `output`
// doubles as scratch space for the decoded bytes, so whatever follows must cut it back to `begin`
// before writing the final text.
bool CanonComplexHost(const char* host, int count, bool has_non_ascii,
                      bool has_escape, CanonOutputT<char>* output) {
  const int begin = output->length();
  const char* utf8 = host;
  int utf8_length = count;
  if (has_escape) {
    bool decoded_non_ascii = false;
    if (!CanonSimpleHost(host, count, output, &decoded_non_ascii)) {
      return false;
    }
    // The decoded host is pure ASCII, and what CanonSimpleHost wrote is already its final form.
    if (!decoded_non_ascii) return true;
    // From here on `utf8` may point into the buffer of `output`, so nothing may be appended before
    // these bytes are converted or copied.
    utf8 = output->data() + begin;
    utf8_length = output->length() - begin;
  }

  RawCanonOutputW<1024> utf16;
  if (!ConvertUtf8ToUtf16(utf8, utf8_length, &utf16)) {
    // The bytes may lie in `output` itself, where writing the longer escaped form would overwrite
    // them while they are read.
    RawCanonOutput<1024> copy;
    copy.Append(utf8, utf8_length);
    output->set_length(begin);
    AppendBrokenText(copy.data(), 0, copy.length(), output);
    return false;
  }
  output->set_length(begin);
  return CanonIdnHost(utf16.data(), utf16.length(), output);
}

bool CanonIdnHost(const char16_t* host, int count, CanonOutputT<char>* output) {
  const int begin = output->length();
  RawCanonOutputW<1024> escaped;
  bool ignored;
  // The result can be ignored because the second pass below judges the text again: an escape such
  // as "%5E" is decoded there to '^', which the map rejects.
  CanonSimpleHost(host, count, &escaped, &ignored);

  RawCanonOutputW<1024> ascii;
  // A host too long for the buffer is rejected, not converted in part.
  if (escaped.has_overflowed() ||
      !HostToAscii(escaped.data(), escaped.length(), &ascii)) {
    AppendBrokenText(host, 0, count, output);
    return false;
  }

  bool has_non_ascii = false;
  const bool success =
      CanonSimpleHost(ascii.data(), ascii.length(), output, &has_non_ascii);
  // Non-ASCII units do not belong in the finished name, and 16-bit ones were narrowed to `char`
  // when written above. The output is therefore cut back and rewritten from `ascii`, which still
  // has them whole.
  if (has_non_ascii) {
    output->set_length(begin);
    AppendBrokenText(ascii.data(), 0, ascii.length(), output);
    return false;
  }
  return success;
}

// `out_span` is set for a broken host too and then covers its escaped text; for an empty host it
// is absent.
bool CanonHost(const char* text, const TextSpan& span,
               CanonOutputT<char>* output, TextSpan* out_span) {
  HostResult result;
  RunHostProcedure(text, span, output, &result);
  *out_span = result.output_span;
  return result.kind != HostKind::kBroken;
}

}  // namespace url
