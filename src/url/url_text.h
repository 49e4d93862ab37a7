// url_text.h: preparing a URL text and comparing scheme names.

#ifndef URL_URL_TEXT_H_
#define URL_URL_TEXT_H_

#include "url/canon_output.h"

namespace url {

// Returns the text to canonicalize: `text` itself when it holds no tab, line
// feed or carriage return, or when it is longer than five bytes and starts
// with "data:"; otherwise the bytes without them, appended to `buffer`. Sets
// `*out_length` to the length of the returned text.
const char* StripTabsAndNewlines(const char* text, int length,
                                 CanonOutputT<char>* buffer, int* out_length);

// True when `text` equals the lower-case `name` once 'A' to 'Z' in `text` are
// folded to lower case. `name` is not folded.
bool AsciiLowerEquals(const char* text, int length, const char* name,
                      int name_length);

}  // namespace url

#endif  // URL_URL_TEXT_H_
