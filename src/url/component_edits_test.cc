/*
 * Checks what `CanonicalUrl::WithEdits` makes of a canonical URL when components are replaced. In
 * the table test, EditOf turns a row's part and replacement text into a `ComponentEdits`, and the
 * edited URL's text and validity are compared with the row. Further tests put three edits into one
 * `ComponentEdits` and apply an edit to an invalid URL. The edits hold pointers, not copies, so
 * each replacement string has to stay alive until `WithEdits` has returned.
 */
#include "url/component_edits.h"

#include <string>

#include "gtest/gtest.h"
#include "url/canonical_url.h"

namespace url {
namespace {

// Lets a table row name the component to edit as plain data; EditOf maps each value to its setter.
enum class Part {
  kScheme,
  kUsername,
  kPassword,
  kHost,
  kPort,
  kPath,
  kQuery,
  kFragment
};

// The result points into `text`, so the string must live until the edits are applied. A temporary
// made from a literal is enough inside the `WithEdits` expression, because it lasts to the end of
// the full expression.
ComponentEdits EditOf(Part part, const std::string& text) {
  ComponentEdits edits;
  const TextSpan span(0, static_cast<int>(text.size()));
  switch (part) {
    case Part::kScheme:
      edits.SetScheme(text.data(), span);
      break;
    case Part::kUsername:
      edits.SetUsername(text.data(), span);
      break;
    case Part::kPassword:
      edits.SetPassword(text.data(), span);
      break;
    case Part::kHost:
      edits.SetHost(text.data(), span);
      break;
    case Part::kPort:
      edits.SetPort(text.data(), span);
      break;
    case Part::kPath:
      edits.SetPath(text.data(), span);
      break;
    case Part::kQuery:
      edits.SetQuery(text.data(), span);
      break;
    case Part::kFragment:
      edits.SetFragment(text.data(), span);
      break;
  }
  return edits;
}

TEST(ComponentEditsTest, ReplacesOneComponent) {
  const struct {
    std::string url;
    Part part;
    std::string replacement;
    std::string expected;
    bool valid;
  } kCases[] = {
      {"http://old:81/p?q#f", Part::kHost, "new", "http://new:81/p?q#f", true},
      {"http://old/p", Part::kHost, "NEW%41", "http://newa/p", true},
      {"http://old/p", Part::kHost, "0x7f.1", "http://127.0.0.1/p", true},
      {"http://old/p", Part::kHost, "a^b", "http://a%5Eb/p", false},
      {"https://host/x", Part::kHost, "", "https:/x", false},
      {"https://host:8443/x", Part::kPort, "443", "https://host/x", true},
      {"https://host:8443/x", Part::kPort, "0", "https://host:0/x", true},
      {"https://host/x", Part::kPort, "-1", "https://host:-1/x", false},
      {"http://host/x", Part::kUsername, "a b", "http://a%20b@host/x", true},
      {"http://u@host/x", Part::kPassword, "pw", "http://u:pw@host/x", true},
      {"http://host/x", Part::kPath, "a/./b", "http://host/a/b", true},
      {"http://host/x", Part::kPath, "x", "http://host/x", true},
      {"http://host/x", Part::kQuery, "a b", "http://host/x?a%20b", true},
      {"http://host/x", Part::kFragment, "f g", "http://host/x#f g", true},
      {"http://host/x", Part::kScheme, "HTTPS", "https://host/x", true},
      {"http://host:443/x", Part::kScheme, "https", "https://host/x", true},
      {"http://host/x", Part::kScheme, "ssh", "ssh://host/x", true},
      {"http://host/x", Part::kScheme, "1x", "%31x://host/x", false},
      {"file:///a", Part::kPort, "81", "file:///a", true},
      {"file:///a", Part::kHost, "srv", "file://srv/a", true},
      {"mailto:a@b", Part::kHost, "host", "mailto:a@b", true},
      {"mailto:a@b", Part::kFragment, "x", "mailto:a@b", true},
      {"xy:opaque", Part::kPath, "a\tb", "xy:a%09b", true},
      {"filesystem:http://h/t/a", Part::kPath, "/b", "filesystem:http://h/t/b",
       true},
      {"filesystem:http://h/t/a", Part::kHost, "other",
       "filesystem:http://h/t/a", true},
  };
  for (const auto& c : kCases) {
    const CanonicalUrl url(c.url);
    // An invalid base would give the empty URL whatever the edit, so the row's comparison would
    // tell nothing.
    ASSERT_TRUE(url.IsValid()) << c.url;
    const CanonicalUrl edited = url.WithEdits(EditOf(c.part, c.replacement));
    EXPECT_EQ(edited.Spec(), c.expected) << c.url << " + " << c.replacement;
    EXPECT_EQ(edited.IsValid(), c.valid) << c.url << " + " << c.replacement;
  }
}

TEST(ComponentEditsTest, SeveralEditsAtOnce) {
  const CanonicalUrl url("http://host/x?q");
  // Named strings, because `edits` keeps pointers into them until `WithEdits` runs.
  const std::string host = "other", port = "8080", query = "r";
  ComponentEdits edits;
  edits.SetHost(host.data(), TextSpan(0, 5));
  edits.SetPort(port.data(), TextSpan(0, 4));
  edits.SetQuery(query.data(), TextSpan(0, 1));
  EXPECT_EQ(url.WithEdits(edits).Spec(), "http://other:8080/x?r");
}

TEST(ComponentEditsTest, EditsOfAnInvalidUrlGiveTheEmptyUrl) {
  // The text has no host, which makes it invalid. Supplying the missing host through an edit does
  // not repair it: the result has no text and not even a scheme.
  const CanonicalUrl url("http://");
  ASSERT_FALSE(url.IsValid());
  const CanonicalUrl edited = url.WithEdits(EditOf(Part::kHost, "host"));
  EXPECT_EQ(edited.Spec(), "");
  EXPECT_FALSE(edited.IsValid());
  EXPECT_FALSE(edited.Layout().scheme.is_present());
}

}  // namespace
}  // namespace url
