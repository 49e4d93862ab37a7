// component_canon.h: canonicalization of the scheme, user information, port,
// query, fragment and opaque components of a URL.
//
// Each function reads one component through `span` of `text`, appends it to
// `output` and sets `*out_span` to the bytes it wrote for the component,
// without the separator before them. The path is in path_canon.h and the
// host in host_canon.h.

#ifndef URL_COMPONENT_CANON_H_
#define URL_COMPONENT_CANON_H_

#include "url/canon_output.h"
#include "url/url_layout.h"

namespace url {

// Writes the scheme in lower case followed by ':'. Bytes that cannot be in a
// scheme (a first byte that is not a letter included) are escaped, a '%' is
// copied; they, and an empty or absent scheme, make the result false.
bool CanonScheme(const char* text, const TextSpan& span,
                 CanonOutputT<char>* output, TextSpan* out_span);

// Writes "user:password@", escaping bytes outside the user-information class.
// Writes nothing when neither part has a positive length; an empty password
// disappears with its ':'. Always succeeds.
bool CanonUserInfo(const char* username_text, const TextSpan& username,
                   const char* password_text, const TextSpan& password,
                   CanonOutputT<char>* output, TextSpan* out_username,
                   TextSpan* out_password);

// Writes ':' and the port number, or nothing for an absent or empty port or
// one equal to `default_port`. A text that is no port number from 0 to 65535
// is written readably and makes the result false.
bool CanonPort(const char* text, const TextSpan& span, int default_port,
               CanonOutputT<char>* output, TextSpan* out_span);

// Writes '?' and the query, escaping bytes outside the query class and all
// non-ASCII text. Writes nothing for an absent query.
void CanonQuery(const char* text, const TextSpan& span,
                CanonOutputT<char>* output, TextSpan* out_span);

// Writes '#' and the fragment: NUL bytes dropped, other controls escaped,
// non-ASCII code points copied as UTF-8. Writes nothing for an absent
// fragment.
void CanonFragment(const char* text, const TextSpan& span,
                   CanonOutputT<char>* output, TextSpan* out_span);

// Writes a component of a URL of no known kind after `separator` ('\0' for
// none, '?' or '#'): bytes below 0x20 and non-ASCII code points escaped,
// everything else copied. False for a malformed UTF-8 sequence. Writes
// nothing for an absent component.
bool CanonOpaqueComponent(const char* text, const TextSpan& span,
                          char separator, CanonOutputT<char>* output,
                          TextSpan* out_span);

}  // namespace url

#endif  // URL_COMPONENT_CANON_H_
