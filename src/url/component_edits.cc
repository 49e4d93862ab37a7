// component_edits.cc: replacement of components of a canonical URL.

#include "url/component_edits.h"

#include "url/component_canon.h"
#include "url/internal/canon_by_scheme.h"

namespace url {

// Gives each component its own text pointer alongside its span, because a replaced component's
// span is an offset into the edit's text and a kept one's into `text`. The pair must always change
// together.
void ApplyEditsToLayout(const char* text, const UrlLayout& layout,
                        const ComponentEdits& edits, ComponentSource* source,
                        UrlLayout* overlaid) {
  *source = ComponentSource(text);
  *overlaid = layout;
  const ComponentSource& e = edits.sources();
  const UrlLayout& s = edits.spans();
  auto overlay = [](const char* edit_text, const TextSpan& edit_span,
                    const char** out_text, TextSpan* out_span) {
    // A null text means "keep this component". A non-null text with an absent span does replace
    // it, which removes the component.
    if (edit_text == nullptr) return;
    *out_text = edit_text;
    *out_span = edit_span;
  };
  overlay(e.scheme, s.scheme, &source->scheme, &overlaid->scheme);
  overlay(e.username, s.username, &source->username, &overlaid->username);
  overlay(e.password, s.password, &source->password, &overlaid->password);
  overlay(e.host, s.host, &source->host, &overlaid->host);
  overlay(e.port, s.port, &source->port, &overlaid->port);
  overlay(e.path, s.path, &source->path, &overlaid->path);
  overlay(e.query, s.query, &source->query, &overlaid->query);
  overlay(e.fragment, s.fragment, &source->fragment, &overlaid->fragment);
  // Done after the overlay, so it covers a host that was missing before and one removed by an
  // edit.
  if (overlaid->host.length == -1) overlaid->host.length = 0;
}

bool ApplyComponentEdits(const char* text, int length, const UrlLayout& layout,
                         const ComponentEdits& edits,
                         CanonOutputT<char>* output, UrlLayout* new_layout) {
  *new_layout = UrlLayout();
  // A new scheme can change how the rest is parsed, so the URL is first rebuilt and canonicalized
  // under that scheme, and the other edits are then applied to the result.
  if (edits.sources().scheme != nullptr) {
    RawCanonOutput<128> with_scheme;
    TextSpan ignored;
    CanonScheme(edits.sources().scheme, edits.spans().scheme, &with_scheme,
                &ignored);
    const int rest = layout.scheme.begin +
                     (layout.scheme.length > 0 ? layout.scheme.length : 0) + 1;
    if (rest < length) with_scheme.Append(text + rest, length - rest);

    RawCanonOutput<128> recanonicalized;
    UrlLayout fresh;
    CanonicalizeUrl(with_scheme.data(), with_scheme.length(), &recanonicalized,
                    &fresh);
    // These buffers are temporary, so their overflow would not show in `output` and has to be
    // reported here.
    if (with_scheme.has_overflowed() || recanonicalized.has_overflowed()) {
      return false;
    }
    ComponentEdits rest_edits = edits;
    // Ends the recursion: with the scheme edit still set, the nested call would take this branch
    // again.
    rest_edits.ClearScheme();
    return ApplyComponentEdits(recanonicalized.data(), recanonicalized.length(),
                               fresh, rest_edits, output, new_layout);
  }

  if (output->capacity() < length) output->SetCapacity(length + 8);
  ComponentSource source;
  UrlLayout overlaid;
  ApplyEditsToLayout(text, layout, edits, &source, &overlaid);
  // No scheme edit is left at this point, so the kind can be read from the original text.
  const bool success =
      internal::CanonUrlOfKind(internal::KindOfScheme(text, layout.scheme),
                               source, overlaid, output, new_layout);
  // Without the overflow test, a text cut short could be reported as a valid URL.
  return success && !output->has_overflowed();
}

}  // namespace url
