// url_layout.h: where the components of a URL lie in its text.
//
// A `TextSpan` marks one component by begin and length in bytes; a length of
// -1 means the component is absent, 0 present and empty. A `UrlLayout` holds
// the spans of the eight components and, for a filesystem URL, the layout of
// the inner URL that it contains.

#ifndef URL_URL_LAYOUT_H_
#define URL_URL_LAYOUT_H_

#include <cstdint>
#include <memory>

namespace url {

struct TextSpan {
  TextSpan() = default;
  TextSpan(int32_t b, int32_t len) : begin(b), length(len) {}

  // Position just past the span (begin when it is empty or absent).
  int32_t end() const { return begin + (length > 0 ? length : 0); }
  bool is_present() const { return length != -1; }
  bool is_nonempty() const { return length > 0; }
  void reset() {
    begin = 0;
    length = -1;
  }

  bool operator==(const TextSpan& other) const {
    return begin == other.begin && length == other.length;
  }
  bool operator!=(const TextSpan& other) const { return !(*this == other); }

  int32_t begin = 0;
  int32_t length = -1;
};

// Span from `begin` to `end` (positions in the same text).
inline TextSpan MakeRange(int32_t begin, int32_t end) {
  return TextSpan(begin, end - begin);
}

class UrlLayout {
 public:
  // All eight spans absent, no inner layout.
  UrlLayout() = default;
  // Deep copies: the inner layout is copied too.
  UrlLayout(const UrlLayout& other);
  UrlLayout& operator=(const UrlLayout& other);
  UrlLayout(UrlLayout&&) = default;
  UrlLayout& operator=(UrlLayout&&) = default;
  ~UrlLayout() = default;

  // End of the text the layout covers: the end of the last present component,
  // counting the ':' after the scheme, the username and the password.
  int32_t Length() const;

  // Inner layout of a filesystem URL, or null.
  const UrlLayout* inner() const { return inner_.get(); }
  UrlLayout* mutable_inner() { return inner_.get(); }
  void set_inner(const UrlLayout& inner);
  void clear_inner() { inner_.reset(); }

  TextSpan scheme;
  TextSpan username;
  TextSpan password;
  TextSpan host;
  TextSpan port;
  TextSpan path;
  TextSpan query;
  TextSpan fragment;

 private:
  std::unique_ptr<UrlLayout> inner_;
};

}  // namespace url

#endif  // URL_URL_LAYOUT_H_
