// scheme_kind.h: the kind of URL that a scheme selects.

#ifndef URL_INTERNAL_SCHEME_KIND_H_
#define URL_INTERNAL_SCHEME_KIND_H_

#include "url/url_layout.h"

namespace url {
namespace internal {

enum class UrlKind { kFile, kFileSystem, kStandard, kMailto, kPath };

// The kind that `scheme` (a span of `text`) selects, ignoring ASCII case in
// the text: "file", "filesystem", another standard scheme, "mailto", else
// (an absent or empty scheme too) the path kind.
UrlKind KindOfScheme(const char* text, const TextSpan& scheme);

}  // namespace internal
}  // namespace url

#endif  // URL_INTERNAL_SCHEME_KIND_H_
