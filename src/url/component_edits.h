// component_edits.h: re-canonicalizing a URL with components replaced.
//
// `ComponentEdits` names, per component, a replacement text and the span of
// it to use; a replacement is canonicalized like the component it replaces.
//
//   url::ComponentEdits edits;
//   edits.SetHost(host.data(), url::TextSpan(0, host.size()));
//   bool valid = url::ApplyComponentEdits(text, length, layout, edits,
//                                         &output, &new_layout);

#ifndef URL_COMPONENT_EDITS_H_
#define URL_COMPONENT_EDITS_H_

#include "url/canon_output.h"
#include "url/url_canonicalizer.h"
#include "url/url_layout.h"

namespace url {

class ComponentEdits {
 public:
  // No component edited.
  ComponentEdits() = default;

  // Each setter replaces the component by `span` of `text` (the span (0, n)
  // sets it to the n bytes at `text`); `text` must outlive the edits.
  void SetScheme(const char* text, const TextSpan& span) {
    Set(&sources_.scheme, &layout_.scheme, text, span);
  }
  void SetUsername(const char* text, const TextSpan& span) {
    Set(&sources_.username, &layout_.username, text, span);
  }
  void SetPassword(const char* text, const TextSpan& span) {
    Set(&sources_.password, &layout_.password, text, span);
  }
  void SetHost(const char* text, const TextSpan& span) {
    Set(&sources_.host, &layout_.host, text, span);
  }
  void SetPort(const char* text, const TextSpan& span) {
    Set(&sources_.port, &layout_.port, text, span);
  }
  void SetPath(const char* text, const TextSpan& span) {
    Set(&sources_.path, &layout_.path, text, span);
  }
  void SetQuery(const char* text, const TextSpan& span) {
    Set(&sources_.query, &layout_.query, text, span);
  }
  void SetFragment(const char* text, const TextSpan& span) {
    Set(&sources_.fragment, &layout_.fragment, text, span);
  }
  void ClearScheme() { Set(&sources_.scheme, &layout_.scheme, nullptr, {}); }

  // Replacement texts (null where not edited) and their spans.
  const ComponentSource& sources() const { return sources_; }
  const UrlLayout& spans() const { return layout_; }

 private:
  static void Set(const char** source, TextSpan* span_out, const char* text,
                  const TextSpan& span) {
    *source = text;
    *span_out = span;
  }

  ComponentSource sources_;
  UrlLayout layout_;
};

// Overlays the edits on `text` and `layout`: every edited component is read
// from its replacement, every other one from `text`; an absent host becomes
// present and empty.
void ApplyEditsToLayout(const char* text, const UrlLayout& layout,
                        const ComponentEdits& edits, ComponentSource* source,
                        UrlLayout* overlaid);

// Canonicalizes the canonical URL `text` (with `layout`) with `edits`
// applied, appending to `output` and filling `*new_layout`. Returns whether
// the result is valid; false also when the output could not grow to hold it.
bool ApplyComponentEdits(const char* text, int length, const UrlLayout& layout,
                         const ComponentEdits& edits,
                         CanonOutputT<char>* output, UrlLayout* new_layout);

}  // namespace url

#endif  // URL_COMPONENT_EDITS_H_
