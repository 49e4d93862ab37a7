// url_canonicalizer.h: canonicalization of whole URLs by kind.
//
// The scheme of a URL text decides its kind: "file" (and texts that are
// Windows paths), "filesystem", the standard schemes, "mailto", and the path
// kind for everything else. Each kind has its own splitter and canonicalizer.
// Every text gets a canonical output, valid or not; the result says whether
// the URL is valid.
//
//   url::RawCanonOutput<1024> output;
//   url::UrlLayout layout;
//   bool valid = url::CanonicalizeUrl(text, length, &output, &layout);

#ifndef URL_URL_CANONICALIZER_H_
#define URL_URL_CANONICALIZER_H_

#include "url/canon_output.h"
#include "url/url_layout.h"

namespace url {

// Where a canonicalizer reads each component: one text per component, each
// indexed by the matching span of the layout it is used with. `text` is the
// whole URL text, which the inner layout of a filesystem URL indexes.
struct ComponentSource {
  ComponentSource() = default;
  // Every component read from `text`.
  explicit ComponentSource(const char* text)
      : text(text),
        scheme(text),
        username(text),
        password(text),
        host(text),
        port(text),
        path(text),
        query(text),
        fragment(text) {}

  const char* text = nullptr;
  const char* scheme = nullptr;
  const char* username = nullptr;
  const char* password = nullptr;
  const char* host = nullptr;
  const char* port = nullptr;
  const char* path = nullptr;
  const char* query = nullptr;
  const char* fragment = nullptr;
};

// Canonicalizes `length` bytes of `text`, appending to `output`; the spans of
// `*layout` index the output. Returns whether the URL is valid; false also
// when the output could not grow to hold it. A text without a scheme writes
// nothing.
bool CanonicalizeUrl(const char* text, int length, CanonOutputT<char>* output,
                     UrlLayout* layout);

// Canonicalizers of the five kinds: read the components of `layout` from
// `source`, append the canonical URL to `output` and fill `*new_layout`.
bool CanonStandardUrl(const ComponentSource& source, const UrlLayout& layout,
                      CanonOutputT<char>* output, UrlLayout* new_layout);
bool CanonFileUrl(const ComponentSource& source, const UrlLayout& layout,
                  CanonOutputT<char>* output, UrlLayout* new_layout);
bool CanonFileSystemUrl(const ComponentSource& source, const UrlLayout& layout,
                        CanonOutputT<char>* output, UrlLayout* new_layout);
bool CanonMailtoUrl(const ComponentSource& source, const UrlLayout& layout,
                    CanonOutputT<char>* output, UrlLayout* new_layout);
bool CanonPathUrl(const ComponentSource& source, const UrlLayout& layout,
                  CanonOutputT<char>* output, UrlLayout* new_layout);

}  // namespace url

#endif  // URL_URL_CANONICALIZER_H_
