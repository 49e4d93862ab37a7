// standard_schemes.h: the standard schemes and their default ports.
//
// URLs of a standard scheme have an authority and a hierarchical path. The
// list is fixed: "http", "https", "file", "ftp", "gopher", "ws", "wss",
// "filesystem", "quic-transport", "http-so", "https-so".

#ifndef URL_STANDARD_SCHEMES_H_
#define URL_STANDARD_SCHEMES_H_

#include "url/port_number.h"
#include "url/url_layout.h"

namespace url {

// Number of standard schemes, and the lower-case names in list order.
constexpr int kStandardSchemeCount = 11;
extern const char* const StandardSchemes[kStandardSchemeCount];

// True when the bytes of `scheme` in `text` equal a standard scheme, ignoring
// ASCII case; false for an empty or absent span.
bool IsStandardScheme(const char* text, const TextSpan& scheme);

// True when the bytes of `scheme` in `text` equal the lower-case `name`,
// ignoring ASCII case in the text. An empty or absent span equals only "".
bool SchemeSegmentEquals(const char* text, const TextSpan& scheme,
                         const char* name);

// Default port of the canonical (lower-case) scheme name, compared exactly;
// kPortUnspecified when the scheme has none.
int DefaultPortOf(const char* scheme, int length);

}  // namespace url

#endif  // URL_STANDARD_SCHEMES_H_
