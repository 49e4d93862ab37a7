// ferrun_url.cc: the network layer's URL value.

#include "url/ferrun_url.h"

#include <sstream>

#include "url/canonical_url.h"
#include "url/component_edits.h"

namespace ferrun {
namespace net {

// The explicit length keeps NUL bytes inside the text, where a plain C string would end at the
// first one.
Url::Url(const char* text, size_t length) : Url(std::string(text, length)) {}

Url::Url(const std::string& text)
    : url_(std::make_unique<url::CanonicalUrl>(text.data(), text.size())) {}

Url::Url(const Url& other)
    : url_(std::make_unique<url::CanonicalUrl>(*other.url_)) {}

Url& Url::operator=(const Url& other) {
  // The copy is complete before the old value is released, so an exception while copying leaves
  // this URL unchanged.
  if (this != &other) url_ = std::make_unique<url::CanonicalUrl>(*other.url_);
  return *this;
}

// Defined here because `unique_ptr` needs the complete `CanonicalUrl` to delete it, and the header
// only declares that class.
Url::~Url() = default;

std::string Url::GetScheme() const {
  return url_->ComponentText(url_->Layout().scheme);
}

std::string Url::GetHost() const {
  return url_->ComponentText(url_->Layout().host);
}

int Url::GetPort() const { return url_->EffectivePort(); }

std::string Url::GetPath() const {
  return url_->ComponentText(url_->Layout().path);
}

std::string Url::GetQuery() const {
  return url_->ComponentText(url_->Layout().query);
}

std::string Url::GetFragment() const {
  return url_->ComponentText(url_->Layout().fragment);
}

std::string Url::GetText() const { return url_->Spec(); }

void Url::ReplaceHost(const std::string& host) {
  // Checked before the size is narrowed to `int32_t` below. A host that is too long leaves the
  // default-constructed URL.
  if (host.size() > url::CanonicalUrl::kMaxTextLength) {
    url_ = std::make_unique<url::CanonicalUrl>();
    return;
  }
  url::ComponentEdits edits;
  edits.SetHost(host.data(),
                url::TextSpan(0, static_cast<int32_t>(host.size())));
  // The new URL is built from the old one before the old one is replaced.
  url_ = std::make_unique<url::CanonicalUrl>(url_->WithEdits(edits));
}

// No range check happens here: 65536 is written into the text as it is, and GetPort() then reports
// `url::kPortInvalid`.
void Url::ReplacePort(int port) {
  std::ostringstream text;
  text << port;
  // Needs a name: `edits` points into this string until `WithEdits` has run.
  const std::string digits = text.str();
  url::ComponentEdits edits;
  edits.SetPort(digits.data(),
                url::TextSpan(0, static_cast<int32_t>(digits.size())));
  url_ = std::make_unique<url::CanonicalUrl>(url_->WithEdits(edits));
}

std::ostream& operator<<(std::ostream& os, const Url& url) {
  return os << url.GetText();
}

}  // namespace net
}  // namespace ferrun
