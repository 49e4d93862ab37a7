// standard_schemes.cc: the standard-scheme list and the default-port table.

#include "url/standard_schemes.h"

#include <cstring>

#include "url/internal/scheme_kind.h"
#include "url/url_text.h"

namespace url {
namespace {

// Length of the longest standard scheme, "quic-transport".
constexpr int kLongestStandardScheme = 14;

// True when the first N - 1 bytes at `lower` are `name`.
template <int N>
bool Is(const char* lower, const char (&name)[N]) {
  return std::memcmp(lower, name, N - 1) == 0;
}

}  // namespace

namespace internal {

UrlKind KindOfScheme(const char* text, const TextSpan& scheme) {
  const int length = scheme.length;
  if (length <= 0 || length > kLongestStandardScheme) return UrlKind::kPath;
  char lower[kLongestStandardScheme];
  for (int i = 0; i < length; ++i) {
    const char c = text[scheme.begin + i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  auto is = [&lower](const auto& name) { return Is(lower, name); };
  // The names of StandardSchemes by length, with "mailto".
  switch (length) {
    case 2:
      if (is("ws")) return UrlKind::kStandard;
      break;
    case 3:
      if (is("ftp") || is("wss")) return UrlKind::kStandard;
      break;
    case 4:
      if (is("file")) return UrlKind::kFile;
      if (is("http")) return UrlKind::kStandard;
      break;
    case 5:
      if (is("https")) return UrlKind::kStandard;
      break;
    case 6:
      if (is("gopher")) return UrlKind::kStandard;
      if (is("mailto")) return UrlKind::kMailto;
      break;
    case 7:
      if (is("http-so")) return UrlKind::kStandard;
      break;
    case 8:
      if (is("https-so")) return UrlKind::kStandard;
      break;
    case 10:
      if (is("filesystem")) return UrlKind::kFileSystem;
      break;
    case 14:
      if (is("quic-transport")) return UrlKind::kStandard;
      break;
    default:
      break;
  }
  return UrlKind::kPath;
}

}  // namespace internal

// A constant table: nothing to set up, safe for concurrent first use.
const char* const StandardSchemes[kStandardSchemeCount] = {
    "http", "https",      "file",           "ftp",     "gopher",  "ws",
    "wss",  "filesystem", "quic-transport", "http-so", "https-so"};

bool IsStandardScheme(const char* text, const TextSpan& scheme) {
  const internal::UrlKind kind = internal::KindOfScheme(text, scheme);
  return kind == internal::UrlKind::kStandard ||
         kind == internal::UrlKind::kFile ||
         kind == internal::UrlKind::kFileSystem;
}

bool SchemeSegmentEquals(const char* text, const TextSpan& scheme,
                         const char* name) {
  const int name_length = static_cast<int>(std::strlen(name));
  if (scheme.length <= 0) return name_length == 0;
  return AsciiLowerEquals(text + scheme.begin, scheme.length, name,
                          name_length);
}

int DefaultPortOf(const char* scheme, int length) {
  auto is = [&](const char* name) {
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
  return -1;
}

}  // namespace url
