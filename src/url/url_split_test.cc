/*
 * Checks the URL splitters, the port reader, the layout type and the scheme lookups, mostly by
 * looping over tables of inputs and expected results. A split records only offsets, so the input
 * string is kept beside its layout and both go to Parts, which flattens the spans into one string.
 * A single comparison then covers eight components and tells an absent component from an empty
 * one. The later tests work on layouts and scheme spans directly, without Parts.
 */
#include "url/url_split.h"

#include <cctype>
#include <string>

#include "gtest/gtest.h"
#include "url/standard_schemes.h"

namespace url {
namespace {

// A span of `text` as a string; "-" when the component is absent.
std::string Part(const std::string& text, const TextSpan& span) {
  // A negative length marks absence. It has to be caught before substr, where it would convert to
  // a huge count and select the rest of the text instead of nothing.
  if (span.length < 0) return "-";
  return text.substr(span.begin, span.length);
}

// The eight components joined by '|'.
std::string Parts(const std::string& text, const UrlLayout& layout) {
  return Part(text, layout.scheme) + "|" + Part(text, layout.username) + "|" +
         Part(text, layout.password) + "|" + Part(text, layout.host) + "|" +
         Part(text, layout.port) + "|" + Part(text, layout.path) + "|" +
         Part(text, layout.query) + "|" + Part(text, layout.fragment);
}

using Splitter = void (*)(const char*, int, UrlLayout*);

// One row of the table. The function pointer lets splitters with the same signature share one
// loop.
struct SplitCase {
  Splitter split;
  std::string input;
  // scheme|username|password|host|port|path|query|fragment
  std::string expected;
};

TEST(UrlSplitTest, SplitsComponents) {
  const SplitCase kCases[] = {
      {SplitStandardUrl, "http://u:p@host:80/p?q#f", "http|u|p|host|80|/p|q|f"},
      {SplitStandardUrl, "  http://host/ ", "http|-|-|host|-|/|-|-"},
      {SplitStandardUrl, "http://[::1]:8080/", "http|-|-|[::1]|8080|/|-|-"},
      {SplitStandardUrl, "http://[::1]/", "http|-|-|[::1]|-|/|-|-"},
      {SplitStandardUrl, "http://host:/", "http|-|-|host||/|-|-"},
      {SplitStandardUrl, "http://a@b@c/", "http|a@b|-|c|-|/|-|-"},
      {SplitStandardUrl, "http://:pw@h/", "http||pw|h|-|/|-|-"},
      {SplitStandardUrl, "http://u:@h/", "http|u||h|-|/|-|-"},
      {SplitStandardUrl, "http://:80/", "http|-|-|-|80|/|-|-"},
      {SplitStandardUrl, "http://host?q", "http|-|-|host|-|-|q|-"},
      {SplitStandardUrl, "http://h/p#f?x", "http|-|-|h|-|/p|-|f?x"},
      {SplitStandardUrl, "http://h?#", "http|-|-|h|-|-||"},
      {SplitStandardUrl, "http:host", "http|-|-|host|-|-|-|-"},
      {SplitStandardUrl, "http:\\\\\\host\\a", "http|-|-|host|-|\\a|-|-"},
      {SplitStandardUrl, "a b:c", "a b|-|-|c|-|-|-|-"},
      {SplitStandardUrl, "//host/x", "-|-|-|host|-|/x|-|-"},
      {SplitPathUrl, "javascript:alert(1)#x",
       "javascript|-|-|-|-|alert(1)|-|x"},
      {SplitPathUrl, "ssh://host:22/x", "ssh|-|-|-|-|//host:22/x|-|-"},
      {SplitPathUrl, "x:", "x|-|-|-|-|-|-|-"},
      {SplitMailtoUrl, "mailto:?x", "mailto|-|-|-|-|-|x|-"},
      {SplitMailtoUrl, "mailto:a#b?c#d", "mailto|-|-|-|-|a#b|c#d|-"},
      {SplitMailtoUrl, "mailto:", "mailto|-|-|-|-|-|-|-"},
      {SplitFileUrl, "file:/name/x", "file|-|-|name|-|/x|-|-"},
      {SplitFileUrl, "file:////server/x", "file|-|-|server|-|/x|-|-"},
      {SplitFileUrl, "file:///c|/a?q#f", "file|-|-|-|-|/c|/a|q|f"},
      {SplitFileUrl, "file://host", "file|-|-|host|-|-|-|-"},
      {SplitFileUrl, "file://c:/x", "file|-|-|-|-|/c:/x|-|-"},
      {SplitFileUrl, "file://host/c:/x", "file|-|-|-|-|/c:/x|-|-"},
      {SplitFileUrl, "C:\\dir\\f", "-|-|-|-|-|C:\\dir\\f|-|-"},
      {SplitFileUrl, "\\\\server\\share", "-|-|-|server|-|\\share|-|-"},
      {SplitFileUrl, "/c:/x", "-|-|-|-|-|c:/x|-|-"},
      {SplitFileUrl, "file:", "file|-|-|-|-|-|-|-"},
  };
  for (const SplitCase& c : kCases) {
    // A fresh layout for each row keeps spans of the previous row from standing in for a field the
    // splitter left unset.
    UrlLayout layout;
    c.split(c.input.data(), static_cast<int>(c.input.size()), &layout);
    // The input is printed on failure because the loop does not otherwise tell which row failed.
    EXPECT_EQ(Parts(c.input, layout), c.expected) << c.input;
  }
}

// Only a ':' is required: "a b:c" yields the scheme "a b" and ":abc" an empty one, both counted as
// found. Blank text and text without a colon fail.
TEST(UrlSplitTest, FindScheme) {
  const struct {
    std::string input;
    bool found;
    std::string scheme;
  } kCases[] = {
      {"http:x", true, "http"}, {" \x01http:x", true, "http"},
      {":abc", true, ""},       {"host/path", false, ""},
      {"   ", false, ""},       {"a b:c", true, "a b"},
  };
  for (const auto& c : kCases) {
    TextSpan scheme;
    EXPECT_EQ(
        FindScheme(c.input.data(), static_cast<int>(c.input.size()), &scheme),
        c.found)
        << c.input;
    // The span is compared only after success, since the declaration promises nothing about it
    // when the result is false.
    if (c.found) {
      EXPECT_EQ(Part(c.input, scheme), c.scheme);
    }
  }
}

TEST(UrlSplitTest, FileSystemUrlSplitsInnerUrlAndType) {
  const struct {
    std::string input;
    std::string outer;  // Components of the outer layout.
    std::string inner;  // Components of the inner layout, "none" without.
  } kCases[] = {
      {"filesystem:http://host/temporary/a/b", "filesystem|-|-|-|-|/a/b|-|-",
       "http|-|-|host|-|/temporary|-|-"},
      {"filesystem:http://host/temporary", "filesystem|-|-|-|-||-|-",
       "http|-|-|host|-|/temporary|-|-"},
      {"filesystem:http://host/temp?x#y", "filesystem|-|-|-|-||x|y",
       "http|-|-|host|-|/temp|-|-"},
      {"filesystem:file:///temporary/x", "filesystem|-|-|-|-|/x|-|-",
       "file|-|-|-|-|/temporary|-|-"},
      {"filesystem:filesystem:http://h/t/x", "filesystem|-|-|-|-|-|-|-",
       "none"},
      {"filesystem:ssh://h/t", "filesystem|-|-|-|-|-|-|-", "none"},
      {"filesystem:http:", "filesystem|-|-|-|-|-|-|-", "none"},
      {"filesystem:", "filesystem|-|-|-|-|-|-|-", "none"},
  };
  for (const auto& c : kCases) {
    UrlLayout layout;
    SplitFileSystemUrl(c.input.data(), static_cast<int>(c.input.size()),
                       &layout);
    EXPECT_EQ(Parts(c.input, layout), c.outer) << c.input;
    // Inner spans are offsets into the whole input, not into the inner URL, so the same string
    // serves both layouts.
    EXPECT_EQ(layout.inner() ? Parts(c.input, *layout.inner()) : "none",
              c.inner)
        << c.input;
  }
}

// Here -1 means unspecified and -2 invalid. Leading zeros do not count towards the size, so
// fourteen characters can still read as 80, while a blank or a sign makes the text invalid.
TEST(UrlSplitTest, ReadPortNumber) {
  const struct {
    std::string text;
    int expected;
  } kCases[] = {
      {"80", 80},       {"00000000000080", 80},
      {"0", 0},         {"000", 0},
      {"65535", 65535}, {"65536", -2},
      {"123456", -2},   {" 80", -2},
      {"8a", -2},       {"", -1},
      {"-1", -2},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReadPortNumber(c.text.data(),
                             TextSpan(0, static_cast<int>(c.text.size()))),
              c.expected)
        << c.text;
  }
  // A default span is absent, unlike the empty one in the table; both read as unspecified.
  EXPECT_EQ(ReadPortNumber("", TextSpan()), -1);
}

TEST(UrlLayoutTest, LengthCoversTheLastPresentComponent) {
  const std::string text = "http://u:p@host:81/p?q#f";
  UrlLayout layout;
  SplitStandardUrl(text.data(), static_cast<int>(text.size()), &layout);
  EXPECT_EQ(layout.Length(), static_cast<int>(text.size()));
  // Without the fragment the length also loses the '#', hence two fewer.
  layout.fragment.reset();
  EXPECT_EQ(layout.Length(), static_cast<int>(text.size()) - 2);
  layout.query.reset();
  layout.path.reset();
  layout.port.reset();
  EXPECT_EQ(layout.Length(), 15);  // "http://u:p@host"
  EXPECT_EQ(UrlLayout().Length(), 0);
}

TEST(UrlLayoutTest, CopiesAreDeep) {
  UrlLayout inner;
  inner.host = TextSpan(1, 2);
  UrlLayout outer;
  outer.set_inner(inner);
  UrlLayout copy = outer;
  // Changed after the copy was taken: if both layouts shared one inner layout, the copy would now
  // show (5, 5).
  outer.mutable_inner()->host = TextSpan(5, 5);
  ASSERT_NE(copy.inner(), nullptr);
  EXPECT_EQ(copy.inner()->host, TextSpan(1, 2));
  // Assigning a layout that has no inner one must also drop the inner layout held before.
  copy = UrlLayout();
  EXPECT_EQ(copy.inner(), nullptr);
}

TEST(StandardSchemesTest, ComparisonsAndDefaultPorts) {
  // Three schemes back to back, at offsets 0, 4 and 9, so the comparisons must honour where a span
  // begins and ends.
  const std::string text = "HTTPHttpsmailto";
  EXPECT_TRUE(IsStandardScheme(text.data(), TextSpan(0, 4)));
  EXPECT_TRUE(IsStandardScheme(text.data(), TextSpan(4, 5)));
  EXPECT_FALSE(IsStandardScheme(text.data(), TextSpan(9, 6)));
  EXPECT_FALSE(IsStandardScheme(text.data(), TextSpan(0, 0)));
  EXPECT_FALSE(IsStandardScheme(text.data(), TextSpan()));
  // An absent span compares equal to the empty name, though it is not a standard scheme.
  EXPECT_TRUE(SchemeSegmentEquals(text.data(), TextSpan(), ""));
  EXPECT_FALSE(SchemeSegmentEquals(text.data(), TextSpan(), "file"));
  EXPECT_TRUE(SchemeSegmentEquals(text.data(), TextSpan(9, 6), "mailto"));

  // The "HTTP" row shows that the port lookup does not fold case, unlike IsStandardScheme above.
  const struct {
    const char* scheme;
    int port;
  } kPorts[] = {
      {"http", 80},
      {"https", 443},
      {"ftp", 21},
      {"gopher", 70},
      {"ws", 80},
      {"wss", 443},
      {"http-so", 80},
      {"https-so", 443},
      {"file", -1},
      {"filesystem", -1},
      {"quic-transport", -1},
      {"mailto", -1},
      {"HTTP", -1},
  };
  for (const auto& p : kPorts) {
    EXPECT_EQ(
        DefaultPortOf(p.scheme, static_cast<int>(std::string(p.scheme).size())),
        p.port)
        << p.scheme;
  }
}

TEST(StandardSchemesTest, EveryListedSchemeInAnyCaseAndNoOther) {
  for (const char* name : StandardSchemes) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    for (const std::string& text : {std::string(name), upper}) {
      EXPECT_TRUE(IsStandardScheme(text.data(),
                                   TextSpan(0, static_cast<int>(text.size()))))
          << text;
    }
  }
  // Near misses: names cut short or one character too long, and bytes outside the alphabet of
  // schemes. The explicit lengths keep the NUL bytes in the strings, which would otherwise end at
  // the first one.
  for (const std::string& text :
       {std::string("htt"), std::string("httpss"), std::string("w"),
        std::string("fil"), std::string("gophe"), std::string("mailto"),
        std::string("filesystems"), std::string("quic-transpor"),
        std::string("quic-transport1"), std::string("http-s"),
        std::string("ws\0", 3), std::string("\0\0", 2),
        std::string("h\xC3\xA4tp")}) {
    EXPECT_FALSE(IsStandardScheme(text.data(),
                                  TextSpan(0, static_cast<int>(text.size()))))
        << text;
  }
}

}  // namespace
}  // namespace url
