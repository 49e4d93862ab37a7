// standard_schemes.cc: the standard-scheme list and the default-port table.

#include "url/standard_schemes.h"

#include <cstring>

#include "url/url_text.h"

namespace url {

// A constant table: nothing to set up, safe for concurrent first use.
const char* const StandardSchemes[kStandardSchemeCount] = {
    "http", "https",      "file",           "ftp",     "gopher",  "ws",
    "wss",  "filesystem", "quic-transport", "http-so", "https-so"};

bool IsStandardScheme(const char* text, const TextSpan& scheme) {
  if (scheme.length <= 0) return false;
  for (const char* name : StandardSchemes) {
    if (AsciiLowerEquals(text + scheme.begin, scheme.length, name,
                         static_cast<int>(std::strlen(name)))) {
      return true;
    }
  }
  return false;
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
