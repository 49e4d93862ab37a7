// canonical_url.cc: the parsed, canonical URL.

#include "url/canonical_url.h"

#include <cstring>

#include "url/canon_output.h"
#include "url/standard_schemes.h"
#include "url/url_canonicalizer.h"
#include "url/url_split.h"

namespace url {

CanonicalUrl::CanonicalUrl() = default;

CanonicalUrl::CanonicalUrl(const char* text, size_t length) {
  // Checked before the cast below, so the length fits in an int. Returning here leaves the members
  // at their defaults: empty text, invalid, no spans.
  if (length > kMaxTextLength) return;
  StdStringCanonOutput output(&text_);
  valid_ = CanonicalizeUrl(text, static_cast<int>(length), &output, &layout_);
  // Must come before UpdateInnerUrl(): until then text_ is the output's working buffer and can be
  // longer than the text written.
  output.Finish();
  UpdateInnerUrl();
}

CanonicalUrl::CanonicalUrl(const char* text, int length,
                           const UrlLayout& layout, bool valid)
    : text_(text, length), valid_(valid), layout_(layout) {
  UpdateInnerUrl();
}

CanonicalUrl::CanonicalUrl(const CanonicalUrl& other)
    : text_(other.text_),
      valid_(other.valid_),
      layout_(other.layout_),
      inner_(other.inner_ ? std::make_unique<CanonicalUrl>(*other.inner_)
                          : nullptr) {}

CanonicalUrl& CanonicalUrl::operator=(const CanonicalUrl& other) {
  if (this != &other) {
    text_ = other.text_;
    valid_ = other.valid_;
    layout_ = other.layout_;
    // The inner URL has a single owner, so a copy needs its own clone.
    inner_ =
        other.inner_ ? std::make_unique<CanonicalUrl>(*other.inner_) : nullptr;
  }
  return *this;
}

CanonicalUrl::CanonicalUrl(CanonicalUrl&&) noexcept = default;
CanonicalUrl& CanonicalUrl::operator=(CanonicalUrl&&) noexcept = default;
CanonicalUrl::~CanonicalUrl() = default;

void CanonicalUrl::UpdateInnerUrl() {
  inner_.reset();
  const TextSpan& scheme = layout_.scheme;
  if (!valid_ || scheme.length <= 0 || layout_.inner() == nullptr) return;
  // The length test keeps memcmp() within the scheme. An exact comparison is enough because a
  // valid canonical scheme is in lower case.
  if (scheme.length != 10 ||
      std::memcmp(text_.data() + scheme.begin, "filesystem", 10) != 0) {
    return;
  }
  // The inner URL copies the text from offset 0, not from its own scheme, because the inner
  // layout's spans are offsets into the outer text. Plain `new` is used since make_unique cannot
  // reach the private constructor.
  inner_.reset(
      new CanonicalUrl(text_.data(), layout_.Length(), *layout_.inner(), true));
}

std::string CanonicalUrl::ComponentText(const TextSpan& span) const {
  // An absent span has a negative length, which substr() would take as a huge count and copy the
  // rest of the text.
  if (span.length <= 0) return std::string();
  return text_.substr(span.begin, span.length);
}

int CanonicalUrl::EffectivePort() const {
  if (layout_.port.length > 0)
    return ReadPortNumber(text_.data(), layout_.port);
  if (IsStandardScheme(text_.data(), layout_.scheme)) {
    return DefaultPortOf(text_.data() + layout_.scheme.begin,
                         layout_.scheme.length);
  }
  return kPortUnspecified;
}

CanonicalUrl CanonicalUrl::WithEdits(const ComponentEdits& edits) const {
  CanonicalUrl result;
  if (!valid_) return result;
  StdStringCanonOutput output(&result.text_);
  // Reads this object's text while writing to the result's, so the source spans stay usable
  // throughout.
  result.valid_ =
      ApplyComponentEdits(text_.data(), static_cast<int>(text_.size()), layout_,
                          edits, &output, &result.layout_);
  output.Finish();
  result.UpdateInnerUrl();
  return result;
}

}  // namespace url
