// path_canon.h: canonicalization of hierarchical and file paths.
//
// Paths are written with '/' separators, "." and ".." segments resolved,
// escapes of unreserved bytes decoded and other bytes escaped one by one. A
// NUL byte or the escape "%00" makes a path invalid.

#ifndef URL_PATH_CANON_H_
#define URL_PATH_CANON_H_

#include "url/canon_output.h"
#include "url/url_layout.h"

namespace url {

// Writes the path at `span` of `text` (always beginning with '/'; "/" for an
// absent or empty path) and sets `*out_span` to it.
bool CanonPath(const char* text, const TextSpan& span,
               CanonOutputT<char>* output, TextSpan* out_span);

// Writes the bytes of `span` as path segments. `path_start` is the output
// position where the path began: dot segments never remove output before it.
bool CanonPathSegments(const char* text, const TextSpan& span, int path_start,
                       CanonOutputT<char>* output);

// Writes a file path: a Windows volume prefix ("c:" or "c|") becomes "/C:",
// and the rest is written as by CanonPath.
bool CanonFilePath(const char* text, const TextSpan& span,
                   CanonOutputT<char>* output, TextSpan* out_span);

}  // namespace url

#endif  // URL_PATH_CANON_H_
