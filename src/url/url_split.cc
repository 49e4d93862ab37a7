// url_split.cc: splitting of URL texts into component spans.

#include "url/url_split.h"

#include <initializer_list>

#include "url/internal/byte_scan.h"
#include "url/standard_schemes.h"

namespace url {
namespace {

// Bytes that matter while scanning an authority.
enum AuthorityByte : unsigned char {
  kOrdinaryByte,
  kAuthorityEndByte,  // '/', '\\', '?' and '#'
  kAtByte,
  kColonByte,
  kCloseBracketByte,
};

struct AuthorityByteTable {
  AuthorityByte kind[256] = {};
};

constexpr AuthorityByteTable BuildAuthorityBytes() {
  AuthorityByteTable t;
  for (const char c : {'/', '\\', '?', '#'}) {
    t.kind[static_cast<unsigned char>(c)] = kAuthorityEndByte;
  }
  t.kind[static_cast<unsigned char>('@')] = kAtByte;
  t.kind[static_cast<unsigned char>(':')] = kColonByte;
  t.kind[static_cast<unsigned char>(']')] = kCloseBracketByte;
  return t;
}

constexpr AuthorityByteTable kAuthorityBytes = BuildAuthorityBytes();

// Where an authority divides: the last '@', the first ':' of all, and after
// the last '@' the last ']' and the last ':' (-1 for none).
struct AuthorityMarks {
  int at = -1;
  int first_colon = -1;
  int last_colon = -1;
  int last_bracket = -1;
};

// Records the marks of the bytes from `begin` up to `end`, or with
// `kStopAtEnd` up to the first byte that ends an authority. Returns where it
// stopped.
template <bool kStopAtEnd>
int ScanAuthority(const char* text, int begin, int end, AuthorityMarks* marks) {
  int i = begin;
  for (; i < end; ++i) {
    const AuthorityByte kind =
        kAuthorityBytes.kind[static_cast<unsigned char>(text[i])];
    if (kind == kOrdinaryByte) continue;
    if (kind == kAuthorityEndByte) {
      if (kStopAtEnd) break;
    } else if (kind == kAtByte) {
      marks->at = i;
      marks->last_colon = -1;
      marks->last_bracket = -1;
    } else if (kind == kColonByte) {
      if (marks->first_colon < 0) marks->first_colon = i;
      marks->last_colon = i;
    } else {
      marks->last_bracket = i;
    }
  }
  return i;
}

// SplitAuthority over `begin` to `end` once its marks are known.
void SplitMarkedAuthority(const char* text, int begin, int end,
                          const AuthorityMarks& marks, TextSpan* username,
                          TextSpan* password, TextSpan* host, TextSpan* port) {
  username->reset();
  password->reset();
  host->reset();
  port->reset();
  if (end <= begin) return;

  int server_begin = begin;
  if (marks.at >= 0) {
    const int at = marks.at;
    const int colon = marks.first_colon >= 0 && marks.first_colon < at
                          ? marks.first_colon
                          : at;
    *username = MakeRange(begin, colon);
    if (colon < at) *password = MakeRange(colon + 1, at);
    server_begin = at + 1;
  }

  if (server_begin >= end) return;
  int ipv6_end = text[server_begin] == '[' ? end : -1;
  if (marks.last_bracket >= 0) ipv6_end = marks.last_bracket;
  if (marks.last_colon > ipv6_end) {
    if (marks.last_colon > server_begin) {
      *host = MakeRange(server_begin, marks.last_colon);
    }
    *port = MakeRange(marks.last_colon + 1, end);
  } else {
    *host = MakeRange(server_begin, end);
  }
}

bool IsSlash(char c) { return c == '/' || c == '\\'; }

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

void Trim(const char* text, int* begin, int* end) {
  while (*begin < *end && IsTrimmed(text[*begin])) ++*begin;
  while (*end > *begin && IsTrimmed(text[*end - 1])) --*end;
}

int CountSlashes(const char* text, int begin, int end) {
  int n = 0;
  while (begin + n < end && IsSlash(text[begin + n])) ++n;
  return n;
}

// An ASCII letter followed by ':' or '|' at `pos`, both before `end`.
bool IsVolumePrefix(const char* text, int pos, int end) {
  return end - pos >= 2 && IsAsciiAlpha(text[pos]) &&
         (text[pos + 1] == ':' || text[pos + 1] == '|');
}

bool FindSchemeInRange(const char* text, int begin, int end, TextSpan* scheme) {
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  if (begin == end) return false;
  const int colon = internal::FindByte(text, begin, end, ':');
  if (colon == end) return false;
  *scheme = MakeRange(begin, colon);
  return true;
}

void SplitStandardRange(const char* text, int begin, int end,
                        UrlLayout* layout) {
  *layout = UrlLayout();
  Trim(text, &begin, &end);
  int after_scheme = begin;
  if (FindSchemeInRange(text, begin, end, &layout->scheme)) {
    after_scheme = layout->scheme.end() + 1;
  } else {
    layout->scheme.reset();
  }
  SplitAfterScheme(text, end, after_scheme, layout);
}

void SplitFileRange(const char* text, int begin, int end, UrlLayout* layout) {
  *layout = UrlLayout();
  Trim(text, &begin, &end);

  const int leading_slashes = CountSlashes(text, begin, end);
  int rest = begin;
  if (IsVolumePrefix(text, begin + leading_slashes, end)) {
    rest = begin + leading_slashes;
  } else if (leading_slashes >= 2) {
    rest = begin;
  } else if (leading_slashes == 0 &&
             FindSchemeInRange(text, begin, end, &layout->scheme)) {
    rest = layout->scheme.end() + 1;
  }
  if (rest >= end) return;

  const int rest_slashes = CountSlashes(text, rest, end);
  const int after_slashes = rest + rest_slashes;
  if (rest_slashes == 3 || IsVolumePrefix(text, after_slashes, end)) {
    const int path_begin = rest_slashes == 0 ? rest : after_slashes - 1;
    SplitPathQueryFragment(text, MakeRange(path_begin, end), &layout->path,
                           &layout->query, &layout->fragment);
    return;
  }

  int slash = after_slashes;
  while (slash < end && !IsSlash(text[slash])) ++slash;
  if (slash < end && IsVolumePrefix(text, slash + 1, end)) {
    // "//C:/x": the host position holds nothing before the volume.
  } else if (slash > after_slashes) {
    layout->host = MakeRange(after_slashes, slash);
  }
  if (slash < end) {
    SplitPathQueryFragment(text, MakeRange(slash, end), &layout->path,
                           &layout->query, &layout->fragment);
  }
}

}  // namespace

bool FindScheme(const char* text, int length, TextSpan* scheme) {
  return FindSchemeInRange(text, 0, length, scheme);
}

void SplitStandardUrl(const char* text, int length, UrlLayout* layout) {
  SplitStandardRange(text, 0, length, layout);
}

void SplitAfterScheme(const char* text, int end, int start, UrlLayout* layout) {
  start += CountSlashes(text, start, end);
  AuthorityMarks marks;
  const int authority_end = ScanAuthority<true>(text, start, end, &marks);
  SplitMarkedAuthority(text, start, authority_end, marks, &layout->username,
                       &layout->password, &layout->host, &layout->port);
  if (authority_end < end) {
    SplitPathQueryFragment(text, MakeRange(authority_end, end), &layout->path,
                           &layout->query, &layout->fragment);
  } else {
    layout->path.reset();
    layout->query.reset();
    layout->fragment.reset();
  }
}

void SplitAuthority(const char* text, const TextSpan& authority,
                    TextSpan* username, TextSpan* password, TextSpan* host,
                    TextSpan* port) {
  const int begin = authority.begin;
  const int end =
      authority.begin + (authority.length > 0 ? authority.length : 0);
  AuthorityMarks marks;
  ScanAuthority<false>(text, begin, end, &marks);
  SplitMarkedAuthority(text, begin, end, marks, username, password, host, port);
}

void SplitPathQueryFragment(const char* text, const TextSpan& span,
                            TextSpan* path, TextSpan* query,
                            TextSpan* fragment) {
  path->reset();
  query->reset();
  fragment->reset();
  if (span.length < 0) return;

  const int begin = span.begin;
  const int end = span.begin + span.length;
  const int first_mark = internal::FindEitherByte(text, begin, end, '?', '#');
  int question = first_mark, hash = first_mark;
  if (first_mark < end && text[first_mark] == '?') {
    hash = internal::FindByte(text, first_mark + 1, end, '#');
  }
  if (hash < end) *fragment = MakeRange(hash + 1, end);
  if (question < hash) *query = MakeRange(question + 1, hash);
  if (question > begin) *path = MakeRange(begin, question);
}

void SplitPathUrl(const char* text, int length, UrlLayout* layout) {
  *layout = UrlLayout();
  int begin = 0, end = length;
  Trim(text, &begin, &end);
  if (begin == end) return;
  int rest = begin;
  if (FindSchemeInRange(text, begin, end, &layout->scheme)) {
    rest = layout->scheme.end() + 1;
  } else {
    layout->scheme.reset();
  }
  if (rest < end) {
    SplitPathQueryFragment(text, MakeRange(rest, end), &layout->path,
                           &layout->query, &layout->fragment);
  }
}

void SplitMailtoUrl(const char* text, int length, UrlLayout* layout) {
  *layout = UrlLayout();
  int begin = 0, end = length;
  Trim(text, &begin, &end);
  if (begin == end) return;
  int path_begin = begin;
  if (FindSchemeInRange(text, begin, end, &layout->scheme)) {
    path_begin = layout->scheme.end() + 1;
  } else {
    layout->scheme.reset();
  }
  if (path_begin >= end) return;
  const int question = internal::FindByte(text, path_begin, end, '?');
  if (question < end) layout->query = MakeRange(question + 1, end);
  if (question > path_begin) layout->path = MakeRange(path_begin, question);
}

void SplitFileUrl(const char* text, int length, UrlLayout* layout) {
  SplitFileRange(text, 0, length, layout);
}

void SplitFileSystemUrl(const char* text, int length, UrlLayout* layout) {
  *layout = UrlLayout();
  int begin = 0, end = length;
  Trim(text, &begin, &end);
  if (begin == end) return;
  if (!FindSchemeInRange(text, begin, end, &layout->scheme)) {
    layout->scheme.reset();
    return;
  }
  const int inner_begin = layout->scheme.end() + 1;
  if (inner_begin >= end) return;

  TextSpan inner_scheme;
  if (!FindSchemeInRange(text, inner_begin, end, &inner_scheme) ||
      inner_scheme.end() + 1 >= end) {
    return;
  }

  UrlLayout inner;
  if (SchemeSegmentEquals(text, inner_scheme, "file")) {
    SplitFileRange(text, inner_begin, end, &inner);
  } else if (SchemeSegmentEquals(text, inner_scheme, "filesystem")) {
    return;
  } else if (IsStandardScheme(text, inner_scheme)) {
    SplitStandardRange(text, inner_begin, end, &inner);
  } else {
    return;
  }

  layout->query = inner.query;
  layout->fragment = inner.fragment;
  inner.query.reset();
  inner.fragment.reset();

  if (inner.scheme.is_present() && inner.path.length > 0 &&
      IsSlash(text[inner.path.begin])) {
    const int path_end = inner.path.begin + inner.path.length;
    int k = inner.path.begin + 1;
    while (k < path_end && !IsSlash(text[k])) ++k;
    inner.path = MakeRange(inner.path.begin, k);
    layout->path = MakeRange(k, path_end);
  }
  layout->set_inner(inner);
}

int ReadPortNumber(const char* text, const TextSpan& port) {
  if (port.length <= 0) return kPortUnspecified;
  int begin = port.begin;
  const int end = port.begin + port.length;
  while (begin < end && text[begin] == '0') ++begin;
  if (begin == end) return 0;
  if (end - begin > 5) return kPortInvalid;
  int value = 0;
  for (int i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return kPortInvalid;
    value = value * 10 + (text[i] - '0');
  }
  return value <= 65535 ? value : kPortInvalid;
}

}  // namespace url
