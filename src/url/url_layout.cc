// url_layout.cc: deep copies and the covered length of a URL layout.

#include "url/url_layout.h"

namespace url {

UrlLayout::UrlLayout(const UrlLayout& other)
    : scheme(other.scheme),
      username(other.username),
      password(other.password),
      host(other.host),
      port(other.port),
      path(other.path),
      query(other.query),
      fragment(other.fragment),
      inner_(other.inner_ ? std::make_unique<UrlLayout>(*other.inner_)
                          : nullptr) {}

UrlLayout& UrlLayout::operator=(const UrlLayout& other) {
  if (this == &other) return *this;
  scheme = other.scheme;
  username = other.username;
  password = other.password;
  host = other.host;
  port = other.port;
  path = other.path;
  query = other.query;
  fragment = other.fragment;
  if (other.inner_) {
    set_inner(*other.inner_);
  } else {
    inner_.reset();
  }
  return *this;
}

void UrlLayout::set_inner(const UrlLayout& inner) {
  if (inner_.get() == &inner) return;
  if (inner_) {
    *inner_ = inner;
  } else {
    inner_ = std::make_unique<UrlLayout>(inner);
  }
}

int32_t UrlLayout::Length() const {
  if (fragment.is_present()) return fragment.begin + fragment.length;
  int32_t end = 0;
  if (scheme.is_present()) end = scheme.begin + scheme.length + 1;
  if (username.is_present()) end = username.begin + username.length + 1;
  if (password.is_present()) end = password.begin + password.length + 1;
  if (host.is_present()) end = host.begin + host.length;
  if (port.is_present()) end = port.begin + port.length;
  if (path.is_present()) end = path.begin + path.length;
  if (query.is_present()) end = query.begin + query.length;
  return end;
}

}  // namespace url
