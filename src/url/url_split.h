// url_split.h: splitting a URL text into the spans of its components.
//
// Splitting never changes or copies the text; it only records where each
// component lies. Each kind of URL has its own splitter; they share the steps
// declared last. Below, a slash is '/' or '\', and trimming drops the bytes up
// to 0x20 at both ends of the range.

#ifndef URL_URL_SPLIT_H_
#define URL_URL_SPLIT_H_

#include "url/port_number.h"
#include "url/url_layout.h"

namespace url {

// Skips leading bytes up to 0x20 and sets `*scheme` to everything from there
// to the first ':' (possibly empty). False when nothing is left or no ':'
// follows; the characters of the scheme are not examined.
bool FindScheme(const char* text, int length, TextSpan* scheme);

// Splitters of the five URL kinds. Each fills every field of `*layout`.
void SplitStandardUrl(const char* text, int length, UrlLayout* layout);
void SplitPathUrl(const char* text, int length, UrlLayout* layout);
void SplitMailtoUrl(const char* text, int length, UrlLayout* layout);
// File URLs and Windows paths ("C:\x", "\\server\share").
void SplitFileUrl(const char* text, int length, UrlLayout* layout);
// Filesystem URLs; a valid one gets an inner layout for the inner URL.
void SplitFileSystemUrl(const char* text, int length, UrlLayout* layout);

// Splits what follows the scheme, from `start` to `end`: any slashes, the
// authority up to the next slash, '?' or '#', then path, query and fragment.
void SplitAfterScheme(const char* text, int end, int start, UrlLayout* layout);

// Splits an authority into user name, password, host and port. The host of
// an IPv6 literal keeps its brackets; a port after a ':' is present even
// when empty.
void SplitAuthority(const char* text, const TextSpan& authority,
                    TextSpan* username, TextSpan* password, TextSpan* host,
                    TextSpan* port);

// Splits `span` at the first '#' (fragment) and the first '?' before it
// (query); an absent span gives three absent components. An empty path is
// absent; an empty query or fragment is present.
void SplitPathQueryFragment(const char* text, const TextSpan& span,
                            TextSpan* path, TextSpan* query,
                            TextSpan* fragment);

// Port number 0 to 65535 of the `port` text (leading zeros ignored);
// kPortUnspecified for an absent or empty span; kPortInvalid when the text is
// not a port number.
int ReadPortNumber(const char* text, const TextSpan& port);

}  // namespace url

#endif  // URL_URL_SPLIT_H_
