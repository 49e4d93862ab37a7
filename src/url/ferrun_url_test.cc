/*
 * Checks the network layer's `Url` through its public interface alone. Read collects the results
 * of all getters into a Components value, and ExpectComponents compares that with an expected one
 * field by field. The remaining tests cover the two text constructors, host and port replacement,
 * the independence of copies, and streaming. Invalid addresses appear in the tables too, because
 * the getters have to answer for them as well.
 */
#include "url/ferrun_url.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace ferrun {
namespace net {
namespace {

// The values of all getters at once; the fields stand in the order in which Read and the table
// rows fill them.
struct Components {
  std::string text, scheme, host;
  int port;
  std::string path, query, fragment;
};

Components Read(const Url& url) {
  return {url.GetText(), url.GetScheme(), url.GetHost(),    url.GetPort(),
          url.GetPath(), url.GetQuery(),  url.GetFragment()};
}

// Compares each field on its own, so a failure names the component that differs, and `context`
// tells which input it came from.
void ExpectComponents(const Url& url, const Components& expected,
                      const std::string& context) {
  const Components got = Read(url);
  EXPECT_EQ(got.text, expected.text) << context;
  EXPECT_EQ(got.scheme, expected.scheme) << context;
  EXPECT_EQ(got.host, expected.host) << context;
  EXPECT_EQ(got.port, expected.port) << context;
  EXPECT_EQ(got.path, expected.path) << context;
  EXPECT_EQ(got.query, expected.query) << context;
  EXPECT_EQ(got.fragment, expected.fragment) << context;
}

TEST(UrlTest, ReadsComponentsOfCanonicalText) {
  const struct {
    std::string input;
    Components expected;
  } kCases[] = {
      {" HTTPS://Host:443/a/./b/../c?q r#f ",
       {"https://host/a/c?q%20r#f", "https", "host", 443, "/a/c", "q%20r",
        "f"}},
      {"http://host:8080",
       {"http://host:8080/", "http", "host", 8080, "/", "", ""}},
      {"host/path", {"", "", "", -1, "", "", ""}},
      {"http://", {"http:", "http", "", 80, "", "", ""}},
      {"http://[0:0::1]:81/",
       {"http://[::1]:81/", "http", "[::1]", 81, "/", "", ""}},
      {"http://0x7f.1/",
       {"http://127.0.0.1/", "http", "127.0.0.1", 80, "/", "", ""}},
      {"ssh://host:22/x",
       {"ssh://host:22/x", "ssh", "", -1, "//host:22/x", "", ""}},
  };
  for (const auto& c : kCases) {
    ExpectComponents(Url(c.input), c.expected, c.input);
  }
}

TEST(UrlTest, ConstructorsAgree) {
  const std::string text = "http://h/x\0y";  // Stops at the NUL.
  const char bytes[] = "http://h/a\0b";
  // The array holds an inner NUL and the literal's own terminator. `sizeof(bytes) - 1` drops only
  // the terminator, so the inner NUL reaches the parser and is written as "%00".
  const Url from_bytes(bytes, sizeof(bytes) - 1);
  EXPECT_EQ(from_bytes.GetText(), "http://h/a%00b");
  EXPECT_EQ(Url(std::string(bytes, sizeof(bytes) - 1)).GetText(),
            from_bytes.GetText());
  EXPECT_EQ(Url(text).GetText(), "http://h/x");
}

TEST(UrlTest, ReplacePort) {
  // `effective` is what GetPort() gives afterwards: -2 stands for a port text outside 0 to 65535,
  // which nevertheless stays visible in the URL. Port 0 is an ordinary explicit port, and 443
  // vanishes from the https text but is still reported.
  const struct {
    std::string input;
    int port;
    std::string text;
    int effective;
  } kCases[] = {
      {"https://host:8443/x", 443, "https://host/x", 443},
      {"https://host:8443/x", 0, "https://host:0/x", 0},
      {"https://host/x", -1, "https://host:-1/x", -2},
      {"http://host/x", 65535, "http://host:65535/x", 65535},
      {"http://host/x", 65536, "http://host:65536/x", -2},
      {"http://", 80, "", -1},
  };
  for (const auto& c : kCases) {
    Url url(c.input);
    url.ReplacePort(c.port);
    EXPECT_EQ(url.GetText(), c.text) << c.input << " " << c.port;
    EXPECT_EQ(url.GetPort(), c.effective) << c.input << " " << c.port;
  }
}

TEST(UrlTest, ReplaceHost) {
  // The other components, including an explicit port, survive the edit. An empty host leaves a
  // text without "//", and a base that was invalid to begin with gives the empty text even though
  // the new host is fine.
  const struct {
    std::string input;
    std::string host;
    std::string text;
  } kCases[] = {
      {"https://host/x", "Other.Example", "https://other.example/x"},
      {"https://host:81/x?q", "127.0.0.1", "https://127.0.0.1:81/x?q"},
      {"https://host/x", "", "https:/x"},
      {"host/path", "host", ""},
  };
  for (const auto& c : kCases) {
    Url url(c.input);
    url.ReplaceHost(c.host);
    EXPECT_EQ(url.GetText(), c.text) << c.input << " " << c.host;
  }
}

// Changes the original after copying and again after assigning; a shared `CanonicalUrl` would let
// the change show through in the copy.
TEST(UrlTest, CopiesAreIndependent) {
  Url original("http://host:81/x");
  const Url copy(original);
  original.ReplacePort(82);
  EXPECT_EQ(copy.GetText(), "http://host:81/x");
  EXPECT_EQ(original.GetText(), "http://host:82/x");
  Url assigned("xy:z");
  assigned = original;
  original.ReplaceHost("other");
  EXPECT_EQ(assigned.GetText(), "http://host:82/x");
}

// Streaming does not depend on validity: the address without a host still prints its canonical
// text "http:".
TEST(UrlTest, StreamsTheCanonicalText) {
  std::ostringstream out;
  out << Url("HTTP://Host/") << "|" << Url("http://");
  EXPECT_EQ(out.str(), "http://host/|http:");
}

}  // namespace
}  // namespace net
}  // namespace ferrun
