// canon_by_scheme.h: choice of the URL kind canonicalizer by scheme.

#ifndef URL_INTERNAL_CANON_BY_SCHEME_H_
#define URL_INTERNAL_CANON_BY_SCHEME_H_

#include "url/canon_output.h"
#include "url/internal/scheme_kind.h"
#include "url/url_canonicalizer.h"
#include "url/url_layout.h"

namespace url {
namespace internal {

// Runs the canonicalizer of `kind` (see KindOfScheme).
bool CanonUrlOfKind(UrlKind kind, const ComponentSource& source,
                    const UrlLayout& layout, CanonOutputT<char>* output,
                    UrlLayout* new_layout);

}  // namespace internal
}  // namespace url

#endif  // URL_INTERNAL_CANON_BY_SCHEME_H_
