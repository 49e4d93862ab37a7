#include "url/url_canonicalizer.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace url {
namespace {

struct UrlCase {
  std::string input;
  std::string expected;
  bool valid;
};

void ExpectCanonical(const std::vector<UrlCase>& cases) {
  for (const UrlCase& c : cases) {
    std::string out;
    StdStringCanonOutput output(&out);
    UrlLayout layout;
    const bool valid = CanonicalizeUrl(
        c.input.data(), static_cast<int>(c.input.size()), &output, &layout);
    output.Finish();
    EXPECT_EQ(out, c.expected) << c.input;
    EXPECT_EQ(valid, c.valid) << c.input;
  }
}

TEST(CanonicalizeUrlTest, Schemes) {
  ExpectCanonical({
      {"HtTp://h/", "http://h/", true},
      {"1abc:x", "%31abc:x", false},
      {"a b:x", "a%20b:x", false},
      {"a%b:x", "a%b:x", false},
      {"a+b-c.d:x", "a+b-c.d:x", true},
      {"\xC3\xA4:x", "%C3%A4:x", false},
      {":abc", ":abc", false},
      {"host/path", "", false},
      {"", "", false},
  });
}

TEST(CanonicalizeUrlTest, UserInformation) {
  ExpectCanonical({
      {"http://a@b@host/", "http://a%40b@host/", true},
      {"http://user:@host/", "http://user@host/", true},
      {"http://@host/", "http://host/", true},
      {"http://:@host/", "http://host/", true},
      {"http://:pw@host/", "http://:pw@host/", true},
      {"http://u%41 s:p w@host/", "http://u%41%20s:p%20w@host/", true},
      {"http://\xC3\xA4:b@host/", "http://%C3%A4:b@host/", true},
      {"http://user@/", "http://user@/", false},
  });
}

TEST(CanonicalizeUrlTest, Ports) {
  ExpectCanonical({
      {"http://host:80/", "http://host/", true},
      {"http://host:0080/", "http://host/", true},
      {"http://host:0/", "http://host:0/", true},
      {"http://host:8080/", "http://host:8080/", true},
      {"http://host:/", "http://host/", true},
      {"http://host:65536/", "http://host:65536/", false},
      {"http://host:123456/", "http://host:123456/", false},
      {"http://host:8a/", "http://host:8a/", false},
      {"http://host:8 0/", "http://host:8%200/", false},
      {"https://host:443/", "https://host/", true},
      {"ftp://host:21/", "ftp://host/", true},
      {"ws://host:80", "ws://host/", true},
      {"wss://host:443", "wss://host/", true},
      {"gopher://host:70/x", "gopher://host/x", true},
      {"http-so://host:80/", "http-so://host/", true},
      {"https-so://host:443/", "https-so://host/", true},
      {"quic-transport://host:443/", "quic-transport://host:443/", true},
      {"http://:80/", "http:///", false},
  });
}

TEST(CanonicalizeUrlTest, Paths) {
  ExpectCanonical({
      {"http://h/a/./b", "http://h/a/b", true},
      {"http://h/a/b/..", "http://h/a/", true},
      {"http://h/..", "http://h/", true},
      {"http://h/../../a", "http://h/a", true},
      {"http://h/a/...", "http://h/a/...", true},
      {"http://h/a/..b/c", "http://h/a/..b/c", true},
      {"http://h/a/%2e%2E/b", "http://h/b", true},
      {"http://h/a/.%2e", "http://h/", true},
      {"http://h/a/%2E/b", "http://h/a/b", true},
      {"http://h/a%2e", "http://h/a.", true},
      {"http://h/%41%7e%2F", "http://h/A~%2F", true},
      {"http://h/%5c%3f%2a", "http://h/%5c%3f%2a", true},
      {"http://h/a b", "http://h/a%20b", true},
      {"http://h/%zz", "http://h/%zz", true},
      {"http://h/\xC3\xA4", "http://h/%C3%A4", true},
      {"http://h/%%30%30", "http://h/%2500", true},
      {"http://h/%%41", "http://h/%A", true},
      {"http://h/%4%31", "http://h/%2541", true},
      {"http://h/%00", "http://h/%00", false},
      {std::string("http://h/a\0b", 12), "http://h/a%00b", false},
      {"http://h/a\\b\\..\\c", "http://h/a/c", true},
      {"http://h/\"<>^`{|}", "http://h/%22%3C%3E%5E%60%7B%7C%7D", true},
      {"http://h/!$&'()*+,;=:@[]", "http://h/!$&'()*+,;=:@[]", true},
      {"http://host", "http://host/", true},
  });
}

TEST(CanonicalizeUrlTest, QueriesAndFragments) {
  ExpectCanonical({
      {"http://h/?q r", "http://h/?q%20r", true},
      {"http://h/?a'b", "http://h/?a%27b", true},
      {"http://h/?%zz", "http://h/?%zz", true},
      {"http://h/?\xC3\xA4", "http://h/?%C3%A4", true},
      {"http://h/?\xFF", "http://h/?%EF%BF%BD", true},
      {"http://h/?\"<>\x7F", "http://h/?%22%3C%3E%7F", true},
      {"http://h/?", "http://h/?", true},
      {"http://h/#a b", "http://h/#a b", true},
      {"http://h/#\"<>`\x7F", "http://h/#\"<>`\x7F", true},
      {"http://h/#a\x01"
       "b",
       "http://h/#a%01b", true},
      {std::string("http://h/#a\0b", 13), "http://h/#ab", true},
      {"http://h/#\xC3\xA4", "http://h/#\xC3\xA4", true},
      {"http://h/#\xFF", "http://h/#\xEF\xBF\xBD", true},
      {"http://h/#", "http://h/#", true},
      {"http://h?q", "http://h/?q", true},
      {"http://h#f", "http://h/#f", true},
  });
}

TEST(CanonicalizeUrlTest, StandardKind) {
  ExpectCanonical({
      {" HTTPS://Host:443/a/./b/../c?q r#f ", "https://host/a/c?q%20r#f", true},
      {"HTTP:host", "http://host/", true},
      {"http:\\\\host\\a", "http://host/a", true},
      {"http:////host/", "http://host/", true},
      {"http://", "http:", false},
      {"http:", "http:", false},
      {"http:?q", "http:/?q", false},
      {"http:/a", "http://a/", true},
      {"http://%zz/", "http://%25zz/", false},
      {"http://1.2.3.4:81/", "http://1.2.3.4:81/", true},
      {"http://[::1]:8080/", "http://[::1]:8080/", true},
      {"h\tt\ntp://h\r/", "http://h/", true},
  });
}

TEST(CanonicalizeUrlTest, FileKindAndWindowsPaths) {
  ExpectCanonical({
      {"C:\\dir\\file.txt", "file:///C:/dir/file.txt", true},
      {"\\\\server\\share\\x", "file://server/share/x", true},
      {"//server/x", "file://server/x", true},
      {"FILE:///c|/a", "file:///C:/a", true},
      {"file:///c:", "file:///C:/", true},
      {"file:///c:x", "file:///C:/x", true},
      {"file:///C:/a/../..", "file:///C:/", true},
      {"file://Host/x?q#f", "file://host/x?q#f", true},
      {"file:///", "file:///", true},
      {"file:", "file:///", true},
      {"file://host:80/x", "file://host:80/x", false},
      {"file://a^b/x", "file://a%5Eb/x", false},
      {"file:///a%00", "file:///a%00", false},
      {"file:/name/x", "file://name/x", true},
  });
}

TEST(CanonicalizeUrlTest, WindowsPathAfterLeadingControlsAndSpaces) {
  ExpectCanonical({
      {" C:\\x", "file:///C:/x", true},
      {"\x01"
       "c:x",
       "file:///C:/x", true},
      {" \\\\srv\\x", "file://srv/x", true},
  });
}

// A file text that would split differently when read again is written as it
// reads: the canonical text is its own canonical form.
TEST(CanonicalizeUrlTest, FileUrlReadsBackAsItself) {
  ExpectCanonical({
      {"file://host//c:/x", "file:///C:/x", true},
      {"file://host/./c:/x", "file:///C:/x", true},
      {"file:///%63:/x", "file:///C:/x", true},
      {"file:///.//srv/x", "file://srv/x", true},
      {"file:///a/..//x", "file://x/", true},
      {"file:///.//a^b/x", "file://a%5Eb/x", false},
  });
  for (const char* text : {"file://host//c:/x", "file:///.//srv/x"}) {
    std::string first;
    StdStringCanonOutput output(&first);
    UrlLayout layout;
    CanonicalizeUrl(text, static_cast<int>(std::string(text).size()), &output,
                    &layout);
    output.Finish();
    EXPECT_EQ(first.substr(layout.path.begin, layout.path.length),
              first.substr(first.find('/', 7)))
        << text;
  }
}

// Texts whose first canonical form once read back differently: a bare '%'
// that a parent directory cut away still guarded the escapes after it, and
// a file text needed more than two rewrites to settle. Each canonical text
// must be its own canonical form.
TEST(CanonicalizeUrlTest, CanonicalTextIsItsOwnCanonicalForm) {
  const std::vector<UrlCase> cases = {
      {"http://h/di%r/../%41\x7F%42", "http://h/A%7FB", true},
      {"http://h/ab%/%2e%2E/%41%7F%42", "http://h/A%7FB", true},
      {"http://h/xy%/../%41%2F%42", "http://h/A%2FB", true},
      {"http://h/%/../b%41C", "http://h/bAC", true},
      {"file://h/i/.\\%zz/../\n41%42", "file://h/i/41B", true},
      {std::string("///.///#//\n\0\0\0.//A:?\xFF", 21), "file:///A:/?%EF%BF%BD",
       true},
      {"///.///#//.//A:", "file:///A:/", true},
      {"\\\\\\.\\\\\\#\\\\.\\\\A:", "file:///A:/", true},
  };
  ExpectCanonical(cases);
  for (const UrlCase& c : cases) {
    std::string again;
    StdStringCanonOutput output(&again);
    UrlLayout layout;
    EXPECT_TRUE(CanonicalizeUrl(c.expected.data(),
                                static_cast<int>(c.expected.size()), &output,
                                &layout))
        << c.expected;
    output.Finish();
    EXPECT_EQ(again, c.expected);
  }
}

TEST(CanonicalizeUrlTest, FileSystemKind) {
  ExpectCanonical({
      {"filesystem:http://host/temporary/a",
       "filesystem:http://host/temporary/a", true},
      {"FileSystem:HTTP://Host:80/Temp/a/./b",
       "filesystem:http://host/Temp/a/b", true},
      {"filesystem:http://host/temporary", "filesystem:http://host/temporary/",
       true},
      {"filesystem:http://host/t?q#f", "filesystem:http://host/t/?q#f", true},
      {"filesystem:file:///temporary/x", "filesystem:file:///temporary/x",
       true},
      {"filesystem:http://host/", "filesystem:http://host//", false},
      {"filesystem:ssh://host/t/x", "filesystem:", false},
      {"filesystem:", "filesystem:", false},
      {"filesystem:http://host/t/%00", "filesystem:http://host/t/%00", false},
      {"filesystem:http://%zz/t/x", "filesystem:http://%25zz/t/x", false},
      // The type segment must survive dot resolution.
      {"filesystem:http://h/./x", "filesystem:http://h//x", false},
      {"filesystem:http://h/%2E/x", "filesystem:http://h//x", false},
  });
}

TEST(CanonicalizeUrlTest, MailtoKind) {
  ExpectCanonical({
      {"Mailto:Someone?subject=hi there#top",
       "mailto:Someone?subject=hi%20there%23top", true},
      {"mailto:a#b", "mailto:a#b", true},
      {"mailto:a b<c>\"`{|}", "mailto:a%20b%3Cc%3E%22%60%7B%7C%7D", true},
      {"mailto:\xC3\xA4", "mailto:%C3%A4", true},
      {"mailto:\xFF", "mailto:%EF%BF%BD", false},
      {"mailto:", "mailto:", true},
      {"mailto:?x", "mailto:?x", true},
  });
}

TEST(CanonicalizeUrlTest, PathKind) {
  ExpectCanonical({
      {"javascript:alert(1)", "javascript:alert(1)", true},
      {"ssh://host:22/x", "ssh://host:22/x", true},
      {"Data:text/plain,a\tb", "data:text/plain,ab", true},
      {"data:text/plain,a\tb", "data:text/plain,a%09b", true},
      {"xy:a?b\tc", "xy:a?bc", true},
      {"xy:a\x01?b#c d\x7F", "xy:a%01?b#c d\x7F", true},
      {"xy:\xC3\xA4", "xy:%C3%A4", true},
      {"xy:\xFF", "xy:%EF%BF%BD", false},
      {"xy:?\xFF", "xy:?%EF%BF%BD", false},
      {"xy:#\xFF", "xy:#%EF%BF%BD", false},
      {"xy:", "xy:", true},
  });
}

}  // namespace
}  // namespace url
