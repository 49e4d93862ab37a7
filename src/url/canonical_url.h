// canonical_url.h: a parsed, canonical URL.
//
// `CanonicalUrl` holds the canonical text of an address, whether that text
// is a valid URL, and where each component lies in it. Every address gets a
// canonical text, valid or not (empty when no scheme was found). A valid
// filesystem URL also holds its inner URL.
//
//   url::CanonicalUrl u("HTTP://Host:80/a/../b");
//   u.Spec();      // "http://host/b"
//   u.IsValid();   // true
//   u.EffectivePort();  // 80

#ifndef URL_CANONICAL_URL_H_
#define URL_CANONICAL_URL_H_

#include <cstddef>
#include <memory>
#include <string>

#include "url/component_edits.h"
#include "url/port_number.h"
#include "url/url_layout.h"

namespace url {

class CanonicalUrl {
 public:
  // Longest text accepted; a longer one gives an empty, invalid URL.
  static constexpr size_t kMaxTextLength = 1 << 30;

  // Empty text, invalid, every span absent, no inner URL.
  CanonicalUrl();
  // Canonicalizes `length` bytes at `text`.
  CanonicalUrl(const char* text, size_t length);
  explicit CanonicalUrl(const std::string& text)
      : CanonicalUrl(text.data(), text.size()) {}
  // Deep copies: text, flag, layout and inner URL.
  CanonicalUrl(const CanonicalUrl& other);
  CanonicalUrl& operator=(const CanonicalUrl& other);
  CanonicalUrl(CanonicalUrl&&) noexcept;
  CanonicalUrl& operator=(CanonicalUrl&&) noexcept;
  ~CanonicalUrl();

  bool IsValid() const { return valid_; }
  // The canonical text, written whether or not the URL is valid.
  const std::string& Spec() const { return text_; }
  const UrlLayout& Layout() const { return layout_; }
  // Inner URL of a valid filesystem URL, else null.
  const CanonicalUrl* InnerUrl() const { return inner_.get(); }

  // Text of `span` in the canonical text; empty for an absent or empty span.
  std::string ComponentText(const TextSpan& span) const;

  // The explicit port (0 to 65535, or kPortInvalid for a port text that is
  // not a number), else the default port of a standard scheme, else
  // kPortUnspecified.
  int EffectivePort() const;

  // A copy with `edits` applied; the empty, invalid URL when this one is
  // invalid.
  CanonicalUrl WithEdits(const ComponentEdits& edits) const;

 private:
  // Takes `length` bytes of an already canonical text with its layout.
  CanonicalUrl(const char* text, int length, const UrlLayout& layout,
               bool valid);

  // Builds the inner URL of a valid filesystem URL.
  void UpdateInnerUrl();

  std::string text_;
  bool valid_ = false;
  UrlLayout layout_;
  std::unique_ptr<CanonicalUrl> inner_;
};

}  // namespace url

#endif  // URL_CANONICAL_URL_H_
