// ip_address.cc: IPv4 and IPv6 literals.

#include "url/ip_address.h"

#include <cstdint>

#include "url/char_classes.h"

namespace url {
namespace {

enum class PartRead { kOk, kNotNumber, kTooLarge };

// Reads one non-empty IPv4 part in its base.
PartRead ReadIPv4Part(const char* text, int begin, int end, uint64_t* value) {
  int base = 10;
  if (end - begin > 1 && text[begin] == '0') {
    if (text[begin + 1] == 'x' || text[begin + 1] == 'X') {
      base = 16;
      begin += 2;
    } else {
      base = 8;
      begin += 1;
    }
  }
  while (begin < end && text[begin] == '0') ++begin;

  const CharClass digit_class =
      base == 16 ? kHexChar : (base == 8 ? kOctalChar : kDecimalChar);
  uint64_t number = 0;
  for (int i = begin; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!IsCharOfClass(c, digit_class)) return PartRead::kNotNumber;
    if (i - begin < 16) number = number * base + HexDigitValue(c);
  }
  *value = number;
  return number > 0xFFFFFFFFu ? PartRead::kTooLarge : PartRead::kOk;
}

void AppendDecimal(unsigned value, CanonOutputT<char>* output) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) output->push_back(digits[--n]);
}

void AppendHexGroup(unsigned value, CanonOutputT<char>* output) {
  static constexpr char kDigits[] = "0123456789abcdef";
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (value >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      output->push_back(kDigits[digit]);
      started = true;
    }
  }
}

bool IsHexDigit(char c) {
  return IsCharOfClass(static_cast<unsigned char>(c), kHexChar);
}

}  // namespace

HostKind ReadIPv4Address(const char* text, const TextSpan& span,
                         unsigned char address[4], int* part_count) {
  if (span.length <= 0) return HostKind::kName;
  const int end = span.begin + span.length;

  TextSpan parts[4];
  int count = 0;
  int part_begin = span.begin;
  for (int i = span.begin; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || !IsCharOfClass(c, kIPv4Char)) return HostKind::kName;
    if (c != '.') continue;
    if (i == part_begin) return HostKind::kName;  // Empty part.
    parts[count++] = MakeRange(part_begin, i);
    part_begin = i + 1;
    // Only one final '.' may follow the fourth part.
    if (count == 4 && part_begin != end) return HostKind::kName;
  }
  if (part_begin < end) parts[count++] = MakeRange(part_begin, end);

  uint64_t values[4];
  bool broken = false;
  for (int p = 0; p < count; ++p) {
    switch (ReadIPv4Part(text, parts[p].begin, parts[p].end(), &values[p])) {
      case PartRead::kNotNumber:
        return HostKind::kName;
      case PartRead::kTooLarge:
        broken = true;
        break;
      case PartRead::kOk:
        break;
    }
  }
  if (broken) return HostKind::kBroken;

  for (int p = 0; p < count - 1; ++p) {
    if (values[p] > 255) return HostKind::kBroken;
    address[p] = static_cast<unsigned char>(values[p]);
  }
  const int last_bytes = 5 - count;
  uint64_t last = values[count - 1];
  if (last_bytes < 8 && (last >> (8 * last_bytes)) != 0) {
    return HostKind::kBroken;
  }
  for (int b = 3; b >= count - 1; --b) {
    address[b] = static_cast<unsigned char>(last & 0xFF);
    last >>= 8;
  }
  *part_count = count;
  return HostKind::kIPv4;
}

void WriteIPv4Address(const unsigned char address[4],
                      CanonOutputT<char>* output) {
  for (int i = 0; i < 4; ++i) {
    AppendDecimal(address[i], output);
    if (i != 3) output->push_back('.');
  }
}

bool ReadIPv6Address(const char* text, const TextSpan& span,
                     unsigned char address[16]) {
  if (span.length <= 2) return false;
  const int span_end = span.begin + span.length;
  if (text[span.begin] != '[' || text[span_end - 1] != ']') return false;
  const int begin = span.begin + 1;
  const int end = span_end - 1;

  TextSpan groups[8];
  int group_count = 0;
  int contraction_at = -1;  // Number of groups before the contraction.
  TextSpan ipv4_tail;

  int i = begin;
  if (end - begin >= 2 && text[i] == ':' && text[i + 1] == ':') {
    contraction_at = 0;
    i += 2;
  }
  while (i < end) {
    const int group_begin = i;
    bool is_tail = false;
    while (i < end && text[i] != ':') {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80) return false;
      if (!IsHexDigit(text[i])) {
        if (!IsCharOfClass(c, kIPv4Char)) return false;
        is_tail = true;
        break;
      }
      ++i;
    }
    if (is_tail) {
      ipv4_tail = MakeRange(group_begin, end);
      break;
    }
    const int group_length = i - group_begin;
    if (group_length == 0 || group_length > 4) return false;
    if (group_count == 8) return false;
    groups[group_count++] = MakeRange(group_begin, i);
    if (i == end) break;
    // text[i] is ':'.
    if (i + 1 < end && text[i + 1] == ':') {
      if (contraction_at >= 0) return false;
      contraction_at = group_count;
      i += 2;
    } else {
      ++i;
      if (i == end) return false;  // Empty last group.
    }
  }

  const int counted = 2 * group_count + (ipv4_tail.is_present() ? 4 : 0);
  int zero_bytes = 0;
  if (contraction_at >= 0) {
    zero_bytes = 16 - counted;
    if (zero_bytes < 2) zero_bytes = 2;
  }
  if (counted + zero_bytes != 16) return false;

  int out = 0;
  for (int g = 0; g < group_count; ++g) {
    if (g == contraction_at) {
      for (int z = 0; z < zero_bytes; ++z) address[out++] = 0;
    }
    unsigned value = 0;
    for (int k = groups[g].begin; k < groups[g].end(); ++k) {
      value = value * 16 + HexDigitValue(static_cast<unsigned char>(text[k]));
    }
    address[out++] = static_cast<unsigned char>(value >> 8);
    address[out++] = static_cast<unsigned char>(value & 0xFF);
  }
  if (contraction_at == group_count) {
    for (int z = 0; z < zero_bytes; ++z) address[out++] = 0;
  }
  if (ipv4_tail.is_present()) {
    int parts = 0;
    if (ReadIPv4Address(text, ipv4_tail, address + 12, &parts) !=
        HostKind::kIPv4) {
      return false;
    }
  }
  return true;
}

void WriteIPv6Address(const unsigned char address[16],
                      CanonOutputT<char>* output) {
  unsigned groups[8];
  for (int g = 0; g < 8; ++g)
    groups[g] = (address[2 * g] << 8) | address[2 * g + 1];

  int best_begin = -1, best_length = 0;
  for (int g = 0; g < 8;) {
    if (groups[g] != 0) {
      ++g;
      continue;
    }
    int run = g;
    while (run < 8 && groups[run] == 0) ++run;
    if (run - g >= 2 && run - g > best_length) {
      best_begin = g;
      best_length = run - g;
    }
    g = run;
  }

  for (int g = 0; g < 8;) {
    if (g == best_begin) {
      if (g == 0) output->push_back(':');
      output->push_back(':');
      g += best_length;
      continue;
    }
    AppendHexGroup(groups[g], output);
    if (g != 7) output->push_back(':');
    ++g;
  }
}

void CanonIPAddress(const char* text, const TextSpan& span,
                    CanonOutputT<char>* output, HostResult* result) {
  int part_count = 0;
  const HostKind ipv4 =
      ReadIPv4Address(text, span, result->address, &part_count);
  if (ipv4 == HostKind::kIPv4) {
    const int begin = output->length();
    WriteIPv4Address(result->address, output);
    result->kind = HostKind::kIPv4;
    result->ipv4_part_count = part_count;
    result->output_span = MakeRange(begin, output->length());
    return;
  }
  if (ipv4 == HostKind::kBroken) {
    result->kind = HostKind::kBroken;
    return;
  }

  if (ReadIPv6Address(text, span, result->address)) {
    const int begin = output->length();
    output->push_back('[');
    WriteIPv6Address(result->address, output);
    output->push_back(']');
    result->kind = HostKind::kIPv6;
    result->output_span = MakeRange(begin, output->length());
    return;
  }
  result->kind = HostKind::kName;
  for (int i = span.begin; i < span.end(); ++i) {
    const char c = text[i];
    if (c == '[' || c == ']' || c == ':') {
      result->kind = HostKind::kBroken;
      break;
    }
  }
}

}  // namespace url
