// Fuzz target: arbitrary bytes never crash the canonicalizer or trip a
// sanitizer, and a valid canonical text, also after a host or port edit, is
// its own canonical form.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "url/canonical_url.h"
#include "url/component_edits.h"
#include "url/ferrun_url.h"

namespace {

// Prints bytes outside 0x21 to 0x7E as \xHH.
void PrintEscaped(const char* label, const std::string& text) {
  std::fprintf(stderr, "%s: ", label);
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F && u != '\\') {
      std::fputc(u, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", u);
    }
  }
  std::fputc('\n', stderr);
}

void Fail(const char* what, const std::string& input, const std::string& spec) {
  std::fprintf(stderr, "%s\n", what);
  PrintEscaped("input", input);
  PrintEscaped("canonical", spec);
  std::abort();
}

// A valid URL must be its own canonical form.
void CheckRoundTrip(const url::CanonicalUrl& url, const std::string& input) {
  if (!url.IsValid()) return;
  const url::CanonicalUrl again(url.Spec());
  if (!again.IsValid()) Fail("canonical text is invalid", input, url.Spec());
  if (again.Spec() != url.Spec()) {
    Fail("canonical text changes", input, again.Spec());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const url::CanonicalUrl url(input);
  CheckRoundTrip(url, input);

  // Edits as the network layer makes them: the second half of the input as
  // the host, its length as the port.
  const std::string host = input.substr(size / 2);
  url::ComponentEdits host_edit;
  host_edit.SetHost(host.data(),
                    url::TextSpan(0, static_cast<int>(host.size())));
  CheckRoundTrip(url.WithEdits(host_edit), input);

  ferrun::net::Url net_url(input);
  net_url.GetHost();
  net_url.GetPath();
  net_url.GetPort();
  net_url.ReplaceHost(host);
  net_url.ReplacePort(static_cast<int>(size) - 8);
  CheckRoundTrip(url::CanonicalUrl(net_url.GetText()), input);
  return 0;
}
