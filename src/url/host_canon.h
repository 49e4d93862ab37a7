// host_canon.h: canonicalization of the host of a URL.
//
// ASCII names are lower-cased through the host character map, escapes are
// decoded, international names are converted to ASCII by UTS #46 (see
// url_idna_icu.h), and IPv4 and bracketed IPv6 literals are written in one
// canonical form (see ip_address.h). A host that cannot be made canonical is
// still written, escaped, so that the text stays readable.

#ifndef URL_HOST_CANON_H_
#define URL_HOST_CANON_H_

#include "url/canon_output.h"
#include "url/url_layout.h"

namespace url {

// Writes the host at `span` of `text` canonically and sets `*out_span` to
// what was written (absent for an absent or empty host). Returns false when
// the host is unusable.
bool CanonHost(const char* text, const TextSpan& span,
               CanonOutputT<char>* output, TextSpan* out_span);

// Writes `count` host units through the host character map, decoding
// "%XX" escapes. Units of 0x80 and above are written unchanged (their low
// byte for 8-bit output) and set `*has_non_ascii`. Returns false for an
// invalid byte or a '%' that starts no escape.
bool CanonSimpleHost(const char* host, int count, CanonOutputT<char>* output,
                     bool* has_non_ascii);
bool CanonSimpleHost(const char16_t* host, int count,
                     CanonOutputT<char16_t>* output, bool* has_non_ascii);
bool CanonSimpleHost(const char16_t* host, int count,
                     CanonOutputT<char>* output, bool* has_non_ascii);

// Writes a host that holds non-ASCII bytes or escapes: decodes the escapes,
// converts the UTF-8 result to UTF-16 and hands it to CanonIdnHost. A
// malformed UTF-8 sequence writes the text escaped and fails.
bool CanonComplexHost(const char* host, int count, bool has_non_ascii,
                      bool has_escape, CanonOutputT<char>* output);

// Converts a UTF-16 host to ASCII with UTS #46 and writes it; on failure
// writes the host escaped and returns false.
bool CanonIdnHost(const char16_t* host, int count, CanonOutputT<char>* output);

}  // namespace url

#endif  // URL_HOST_CANON_H_
