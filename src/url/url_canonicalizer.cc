// url_canonicalizer.cc: the five URL kinds and whole-text canonicalization.

#include "url/url_canonicalizer.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "url/component_canon.h"
#include "url/escaping.h"
#include "url/host_canon.h"
#include "url/internal/canon_by_scheme.h"
#include "url/path_canon.h"
#include "url/standard_schemes.h"
#include "url/url_split.h"
#include "url/url_text.h"
#include "url/utf_conversion.h"

namespace url {
namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Looks past leading bytes up to 0x20, which the splitters trim too, so that
// they cannot turn a Windows path into a one-letter scheme.
bool IsWindowsPath(const char* text, int length) {
  int begin = 0;
  while (begin < length && static_cast<unsigned char>(text[begin]) <= 0x20) {
    ++begin;
  }
  if (length - begin < 2) return false;
  const char first = text[begin], second = text[begin + 1];
  if (IsSlash(first) && IsSlash(second)) return true;
  return IsAsciiAlpha(first) && (second == ':' || second == '|');
}

void AppendLiteral(const char* literal, int length,
                   CanonOutputT<char>* output) {
  output->Append(literal, length);
}

// Bytes that start an escaped code point in a mailto path.
struct MailtoEscapeTable {
  bool escape[256] = {};
};

constexpr MailtoEscapeTable BuildMailtoEscapes() {
  MailtoEscapeTable t;
  for (int c = 0; c < 256; ++c) t.escape[c] = c <= 0x20 || c >= 0x7F;
  for (const char c : {'"', '<', '>', '`', '{', '|', '}'}) {
    t.escape[static_cast<unsigned char>(c)] = true;
  }
  return t;
}

constexpr MailtoEscapeTable kMailtoEscapes = BuildMailtoEscapes();

// Writes the path of a mailto URL; false for a malformed UTF-8 sequence.
bool CanonMailtoPath(const char* text, const TextSpan& span,
                     CanonOutputT<char>* output, TextSpan* out_span) {
  const int begin = output->length();
  const int end = span.begin + span.length;
  const bool success = AppendEscapedWhere(
      text, span.begin, end,
      [](unsigned char c) { return kMailtoEscapes.escape[c]; }, output);
  *out_span = MakeRange(begin, output->length());
  return success;
}

void ShiftSpans(int offset, UrlLayout* layout) {
  for (TextSpan* span :
       {&layout->scheme, &layout->username, &layout->password, &layout->host,
        &layout->port, &layout->path, &layout->query, &layout->fragment}) {
    if (span->is_present()) span->begin += offset;
  }
}

bool WriteFileUrl(const ComponentSource& source, const UrlLayout& layout,
                  CanonOutputT<char>* output, UrlLayout* new_layout) {
  new_layout->username.reset();
  new_layout->password.reset();
  new_layout->port.reset();

  new_layout->scheme = TextSpan(output->length(), 4);
  AppendLiteral("file://", 7, output);

  bool success = CanonHost(source.host, layout.host, output, &new_layout->host);
  success &= CanonFilePath(source.path, layout.path, output, &new_layout->path);
  CanonQuery(source.query, layout.query, output, &new_layout->query);
  CanonFragment(source.fragment, layout.fragment, output,
                &new_layout->fragment);
  return success;
}

// Most rewrites of a file URL text that does not read back as itself. Each
// drops a host, takes a host from the path, or uncovers a volume; a text
// has only a few of these to give.
constexpr int kMaxFileRewrites = 8;

bool Contains(const CanonOutputT<char>& output, const TextSpan& span, char c) {
  for (int i = span.begin; i < span.end(); ++i) {
    if (output.at(i) == c) return true;
  }
  return false;
}

bool IsVolumeAt(const CanonOutputT<char>& output, int i, int end) {
  return end - i >= 2 && IsAsciiAlpha(output.at(i)) &&
         (output.at(i + 1) == ':' || output.at(i + 1) == '|');
}

// True for a file URL written with `layout` that certainly reads back as
// itself, so that the check in CanonFileUrl can be skipped. It ends in a
// byte above 0x20; its host holds no escape (so a re-read decodes nothing
// and meets the same failures), no slash and begins with no volume; its
// path begins with neither two slashes nor a volume. Then a re-read splits
// it into the same components, and host, query and fragment are written
// again as they stand; a path with an escape is written again to see
// whether it stays.
bool ReadsBackAsWritten(const CanonOutputT<char>& output,
                        const UrlLayout& layout) {
  if (output.length() == 0 ||
      static_cast<unsigned char>(output.at(output.length() - 1)) <= 0x20) {
    return false;
  }
  const TextSpan& host = layout.host;
  if (Contains(output, host, '%') || Contains(output, host, '/') ||
      Contains(output, host, '\\') ||
      IsVolumeAt(output, host.begin, host.end())) {
    return false;
  }
  const TextSpan& path = layout.path;
  if (path.length < 1) return false;
  if (path.length >= 2 && IsSlash(output.at(path.begin + 1))) return false;
  if (IsVolumeAt(output, path.begin + 1, path.end())) return false;
  if (!Contains(output, path, '%')) return true;
  RawCanonOutput<1024> again;
  TextSpan ignored;
  CanonFilePath(output.data(), path, &again, &ignored);
  return again.length() == path.length &&
         std::memcmp(again.data(), output.data() + path.begin, path.length) ==
             0;
}

}  // namespace

bool CanonStandardUrl(const ComponentSource& source, const UrlLayout& layout,
                      CanonOutputT<char>* output, UrlLayout* new_layout) {
  bool success =
      CanonScheme(source.scheme, layout.scheme, output, &new_layout->scheme);

  const bool has_authority = layout.username.is_present() ||
                             layout.password.is_present() ||
                             layout.port.is_present() || layout.host.length > 0;
  if (!has_authority) {
    new_layout->username.reset();
    new_layout->password.reset();
    new_layout->host.reset();
    new_layout->port.reset();
    success = false;
    if (layout.path.is_present()) {
      CanonPath(source.path, layout.path, output, &new_layout->path);
    } else if (layout.query.is_present() || layout.fragment.is_present()) {
      new_layout->path = TextSpan(output->length(), 1);
      output->push_back('/');
    } else {
      new_layout->path.reset();
    }
  } else {
    if (layout.scheme.is_present()) AppendLiteral("//", 2, output);
    success &= CanonUserInfo(source.username, layout.username, source.password,
                             layout.password, output, &new_layout->username,
                             &new_layout->password);
    success &= CanonHost(source.host, layout.host, output, &new_layout->host);
    const int default_port =
        new_layout->scheme.length > 0
            ? DefaultPortOf(output->data() + new_layout->scheme.begin,
                            new_layout->scheme.length)
            : -1;
    success &= CanonPort(source.port, layout.port, default_port, output,
                         &new_layout->port);
    success &= layout.host.length > 0;
    success &= CanonPath(source.path, layout.path, output, &new_layout->path);
  }

  CanonQuery(source.query, layout.query, output, &new_layout->query);
  CanonFragment(source.fragment, layout.fragment, output,
                &new_layout->fragment);
  return success;
}

bool CanonFileUrl(const ComponentSource& source, const UrlLayout& layout,
                  CanonOutputT<char>* output, UrlLayout* new_layout) {
  const int start = output->length();
  bool success = WriteFileUrl(source, layout, output, new_layout);
  if (ReadsBackAsWritten(*output, *new_layout)) return success;

  // The text must read back as itself. A host before a volume, a path
  // without host that begins with "//", or a volume that dot segments or
  // escapes uncovered would split differently; such a text is written as it
  // reads, and that again until it settles. One that has not settled after
  // kMaxFileRewrites is invalid.
  for (int pass = 0;; ++pass) {
    RawCanonOutput<1024> written;
    written.Append(output->data() + start, output->length() - start);
    UrlLayout reread;
    SplitFileUrl(written.data(), written.length(), &reread);
    RawCanonOutput<1024> again;
    UrlLayout again_layout;
    const bool again_success = WriteFileUrl(ComponentSource(written.data()),
                                            reread, &again, &again_layout);
    if (again.length() == written.length() &&
        std::memcmp(again.data(), written.data(), written.length()) == 0) {
      return success;
    }
    if (pass == kMaxFileRewrites) return false;
    output->set_length(start);
    output->Append(again.data(), again.length());
    ShiftSpans(start, &again_layout);
    *new_layout = again_layout;
    success &=
        again_success && !written.has_overflowed() && !again.has_overflowed();
  }
}

bool CanonFileSystemUrl(const ComponentSource& source, const UrlLayout& layout,
                        CanonOutputT<char>* output, UrlLayout* new_layout) {
  new_layout->username.reset();
  new_layout->password.reset();
  new_layout->host.reset();
  new_layout->port.reset();
  new_layout->clear_inner();

  new_layout->scheme = TextSpan(output->length(), 10);
  AppendLiteral("filesystem:", 11, output);

  const UrlLayout* inner = layout.inner();
  if (inner == nullptr || !inner->scheme.is_present()) return false;

  // The inner URL is always read from the text itself, not from edits.
  const ComponentSource inner_source(source.text);
  UrlLayout new_inner;
  bool success;
  if (SchemeSegmentEquals(source.text, inner->scheme, "file")) {
    new_inner.scheme = TextSpan(output->length(), 4);
    AppendLiteral("file://", 7, output);
    success = CanonPath(source.text, inner->path, output, &new_inner.path);
  } else if (IsStandardScheme(source.text, inner->scheme)) {
    success = CanonStandardUrl(inner_source, *inner, output, &new_inner);
  } else {
    return false;
  }

  // The type segment must survive dot resolution: "/." or "/%2E" is none.
  success &= new_inner.path.length > 1;
  success &= CanonPath(source.path, layout.path, output, &new_layout->path);
  CanonQuery(source.query, layout.query, output, &new_layout->query);
  CanonFragment(source.fragment, layout.fragment, output,
                &new_layout->fragment);
  if (success) new_layout->set_inner(new_inner);
  return success;
}

bool CanonMailtoUrl(const ComponentSource& source, const UrlLayout& layout,
                    CanonOutputT<char>* output, UrlLayout* new_layout) {
  new_layout->username.reset();
  new_layout->password.reset();
  new_layout->host.reset();
  new_layout->port.reset();
  new_layout->fragment.reset();

  new_layout->scheme = TextSpan(output->length(), 6);
  AppendLiteral("mailto:", 7, output);

  bool success = true;
  if (layout.path.is_present()) {
    success =
        CanonMailtoPath(source.path, layout.path, output, &new_layout->path);
  } else {
    new_layout->path.reset();
  }
  CanonQuery(source.query, layout.query, output, &new_layout->query);
  return success;
}

bool CanonPathUrl(const ComponentSource& source, const UrlLayout& layout,
                  CanonOutputT<char>* output, UrlLayout* new_layout) {
  bool success =
      CanonScheme(source.scheme, layout.scheme, output, &new_layout->scheme);
  new_layout->username.reset();
  new_layout->password.reset();
  new_layout->host.reset();
  new_layout->port.reset();
  success &= CanonOpaqueComponent(source.path, layout.path, '\0', output,
                                  &new_layout->path);
  success &= CanonOpaqueComponent(source.query, layout.query, '?', output,
                                  &new_layout->query);
  success &= CanonOpaqueComponent(source.fragment, layout.fragment, '#', output,
                                  &new_layout->fragment);
  return success;
}

namespace internal {

bool CanonUrlOfKind(UrlKind kind, const ComponentSource& source,
                    const UrlLayout& layout, CanonOutputT<char>* output,
                    UrlLayout* new_layout) {
  switch (kind) {
    case UrlKind::kFile:
      return CanonFileUrl(source, layout, output, new_layout);
    case UrlKind::kFileSystem:
      return CanonFileSystemUrl(source, layout, output, new_layout);
    case UrlKind::kStandard:
      return CanonStandardUrl(source, layout, output, new_layout);
    case UrlKind::kMailto:
      return CanonMailtoUrl(source, layout, output, new_layout);
    case UrlKind::kPath:
      break;
  }
  return CanonPathUrl(source, layout, output, new_layout);
}

}  // namespace internal

bool CanonicalizeUrl(const char* text, int length, CanonOutputT<char>* output,
                     UrlLayout* layout) {
  *layout = UrlLayout();
  if (output->capacity() < length) output->SetCapacity(length + 8);

  RawCanonOutput<1024> stripped;
  int stripped_length = 0;
  const char* input =
      StripTabsAndNewlines(text, length, &stripped, &stripped_length);
  if (stripped.has_overflowed()) return false;

  bool success;
  UrlLayout parsed;
  if (IsWindowsPath(input, stripped_length)) {
    SplitFileUrl(input, stripped_length, &parsed);
    success = CanonFileUrl(ComponentSource(input), parsed, output, layout);
  } else {
    TextSpan scheme;
    if (!FindScheme(input, stripped_length, &scheme)) return false;
    const internal::UrlKind kind = internal::KindOfScheme(input, scheme);
    switch (kind) {
      case internal::UrlKind::kFile:
        SplitFileUrl(input, stripped_length, &parsed);
        break;
      case internal::UrlKind::kFileSystem:
        SplitFileSystemUrl(input, stripped_length, &parsed);
        break;
      case internal::UrlKind::kStandard:
        SplitStandardUrl(input, stripped_length, &parsed);
        break;
      case internal::UrlKind::kMailto:
        SplitMailtoUrl(input, stripped_length, &parsed);
        break;
      case internal::UrlKind::kPath:
        SplitPathUrl(input, stripped_length, &parsed);
        break;
    }
    success = internal::CanonUrlOfKind(kind, ComponentSource(input), parsed,
                                       output, layout);
  }
  return success && !output->has_overflowed();
}

}  // namespace url
