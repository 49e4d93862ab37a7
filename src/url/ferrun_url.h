// ferrun_url.h: the network layer's URL value.
//
// A `ferrun::net::Url` is built from an address text and owns one parsed,
// canonical `url::CanonicalUrl`. The network manager reads the scheme, host,
// port, path, query and fragment from it, and may point it at another host or
// port before a request goes out.
//
// The getters never fail and never consult validity: an address that is not a
// valid URL reads as the components of whatever canonical text it produced
// (for example an empty host).
//
//   ferrun::net::Url url("https://Example.com/log?hasfast=true");
//   url.GetHost();   // "example.com"
//   url.GetPort();   // 443
//   url.GetQuery();  // "hasfast=true"

#ifndef URL_FERRUN_URL_H_
#define URL_FERRUN_URL_H_

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "url/port_number.h"

namespace url {
class CanonicalUrl;
}  // namespace url

namespace ferrun {
namespace net {

class Url {
 public:
  // Parses and canonicalizes `length` bytes at `text`.
  Url(const char* text, size_t length);
  // Parses and canonicalizes the bytes of `text`.
  explicit Url(const std::string& text);
  Url(const Url& other);
  Url& operator=(const Url& other);
  ~Url();

  // Scheme in lower case, without the ':'.
  std::string GetScheme() const;
  // Host in lower case; IPv4 literals in dotted decimal, IPv6 literals with
  // their brackets.
  std::string GetHost() const;
  // The explicit port, else the scheme's default port; url::kPortUnspecified
  // when there is none, url::kPortInvalid when the port text is not a number
  // from 0 to 65535.
  int GetPort() const;
  // Path; for a valid standard URL it begins with '/'.
  std::string GetPath() const;
  // Query, without the '?'.
  std::string GetQuery() const;
  // Fragment, without the '#'.
  std::string GetFragment() const;
  // The canonical text, whether or not the address is valid.
  std::string GetText() const;

  // Replaces the host by `host` (canonicalized like a parsed host). On an
  // invalid URL the result is an empty, invalid URL.
  void ReplaceHost(const std::string& host);
  // Replaces the port by the decimal form of `port`; the scheme's default port
  // disappears from the text. On an invalid URL the result is an empty,
  // invalid URL.
  void ReplacePort(int port);

 private:
  std::unique_ptr<url::CanonicalUrl> url_;
};

// Writes the canonical text of `url`.
std::ostream& operator<<(std::ostream& os, const Url& url);

}  // namespace net
}  // namespace ferrun

#endif  // URL_FERRUN_URL_H_
