#include "url/host_canon.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "url/ip_address.h"
#include "url/url_idna_icu.h"

namespace url {
namespace {

struct HostCase {
  std::string input;
  std::string expected;
  bool valid;
};

void ExpectHosts(const std::vector<HostCase>& cases) {
  for (const HostCase& c : cases) {
    // A prefix shows that the host is appended and its span reported.
    const std::string text = "xx" + c.input;
    std::string out = "//";
    StdStringCanonOutput output(&out);
    TextSpan span;
    const bool valid =
        CanonHost(text.data(), TextSpan(2, static_cast<int>(c.input.size())),
                  &output, &span);
    output.Finish();
    EXPECT_EQ(valid, c.valid) << c.input;
    EXPECT_EQ(out.substr(2), c.expected) << c.input;
    EXPECT_EQ(span.begin, 2) << c.input;
    EXPECT_EQ(span.length, static_cast<int>(c.expected.size())) << c.input;
  }
}

TEST(HostCanonTest, NamesAndEscapes) {
  ExpectHosts({
      {"Host", "host", true},
      {"a b", "a%20b", true},
      {"a%20b", "a%20b", true},
      {"%41", "a", true},
      {"a_b-c+d.e", "a_b-c+d.e", true},
      {"%zz", "%25zz", false},
      {"a^b", "a%5Eb", false},
      {"%25", "%25", false},
      {"a%2", "a%252", false},
      {"a/b", "a%2Fb", false},
      {"a\x01"
       "b",
       "a%01b", false},
      {"a~b", "a%7Eb", false},
      {"a%7Eb", "a%7Eb", false},
      {"\"<>{}|`", "%22%3C%3E%7B%7D%7C%60", true},
  });
}

TEST(HostCanonTest, IPv4Forms) {
  ExpectHosts({
      {"0x7f.1", "127.0.0.1", true},
      {"127.1", "127.0.0.1", true},
      {"0177.0.0.1", "127.0.0.1", true},
      {"2130706433", "127.0.0.1", true},
      {"1.2.3.4.", "1.2.3.4", true},
      {"0x", "0.0.0.0", true},
      {"1.256", "1.0.1.0", true},
      {"4294967295", "255.255.255.255", true},
      {"0X7F.000000000001", "127.0.0.1", true},
      {"%31%32%37.1", "127.0.0.1", true},
      {"256.1.1.1", "256.1.1.1", false},
      {"4294967296", "4294967296", false},
      {"1.2.65536", "1.2.65536", false},
      {"1.2.3.4.5", "1.2.3.4.5", true},
      {"09.1", "09.1", true},
      {"1..2", "1..2", true},
      {"1.2.3.4..", "1.2.3.4..", true},
      {"abc", "abc", true},
  });
}

TEST(HostCanonTest, IPv6Forms) {
  ExpectHosts({
      {"[0:0::1]", "[::1]", true},
      {"[1:0:0:0:0:0:0:0]", "[1::]", true},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]", true},
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]", true},
      {"[0:1:0:1:0:1:0:1]", "[0:1:0:1:0:1:0:1]", true},
      {"[::ffff:1.2.3.4]", "[::ffff:102:304]", true},
      {"[::127.1]", "[::7f00:1]", true},
      {"[::]", "[::]", true},
      {"[ABCD::EF]", "[abcd::ef]", true},
      {"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]", true},
      {"[1:2:3:4:5:6:7:8:9]", "[1:2:3:4:5:6:7:8:9]", false},
      {"[1::2::3]", "[1::2::3]", false},
      {"[12345::]", "[12345::]", false},
      {"[::1", "[::1", false},
      {"[:1]", "[:1]", false},
      {"[1:]", "[1:]", false},
      {"[1:2:3:4:5:6:7::8]", "[1:2:3:4:5:6:7::8]", false},
      {"[::1.2.3.4.5]", "[::1.2.3.4.5]", false},
      {"[::1.2.3.256]", "[::1.2.3.256]", false},
      {"a:b", "a:b", false},
  });
}

TEST(HostCanonTest, InternationalNames) {
  ExpectHosts({
      {"\xEF\xBC\xA1\xEF\xBC\xA2", "ab", true},  // U+FF21 U+FF22
      {"stra\xC3\x9F"
       "e",
       "strasse", true},  // U+00DF
      {"\xC3\xA4"
       "x",
       "xn--x-zfa", true},                       // U+00E4
      {"%C3%A4x", "xn--x-zfa", true},            // Escaped U+00E4
      {"\xC3\x84X.Com", "xn--x-zfa.com", true},  // Upper case.
      {"\xFF", "%EF%BF%BD", false},
      {"a%FF", "a%EF%BF%BD", false},
      {"\xD7\x90"
       "1a.com",
       "%D7%901a.com", false},              // Bidi rule.
      {"\xC3\xA4^", "xn--%5E-pla", false},  // Escaped, converted, rejected.
  });
}

TEST(HostCanonTest, AbsentOrEmptyHostWritesNothing) {
  std::string out;
  StdStringCanonOutput output(&out);
  TextSpan span(3, 3);
  EXPECT_TRUE(CanonHost("", TextSpan(0, 0), &output, &span));
  EXPECT_FALSE(span.is_present());
  EXPECT_TRUE(CanonHost("", TextSpan(), &output, &span));
  output.Finish();
  EXPECT_EQ(out, "");
}

TEST(HostCanonTest, ConverterIsSafeForConcurrentFirstUse) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &results] {
      const std::string host =
          "b\xC3\xBC"
          "cher";
      StdStringCanonOutput output(&results[t]);
      TextSpan span;
      CanonHost(host.data(), TextSpan(0, static_cast<int>(host.size())),
                &output, &span);
      output.Finish();
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, "xn--bcher-kva");
}

TEST(HostToAsciiTest, RetriesWithTheLengthIcuAsksFor) {
  const std::u16string name = u"b\u00FCcher.de";
  RawCanonOutputW<4> output;
  ASSERT_TRUE(HostToAscii(name.data(), static_cast<int>(name.size()), &output));
  EXPECT_EQ(std::u16string(output.data(), output.length()),
            u"xn--bcher-kva.de");
}

TEST(HostToAsciiTest, AnyErrorBitRejects) {
  for (const std::u16string& name :
       {std::u16string(u"a..b"), std::u16string(64, u'a'),
        std::u16string(u"\u05D0"
                       u"1a"),
        std::u16string(u"xn--a-")}) {
    RawCanonOutputW<64> output;
    EXPECT_FALSE(
        HostToAscii(name.data(), static_cast<int>(name.size()), &output));
  }
}

TEST(IPAddressTest, ReadIPv4ReportsPartsAndBytes) {
  const struct {
    std::string text;
    HostKind kind;
    int parts;
    unsigned char bytes[4];
  } kCases[] = {
      {"1.2.3.4", HostKind::kIPv4, 4, {1, 2, 3, 4}},
      {"1.2.0x0304", HostKind::kIPv4, 3, {1, 2, 3, 4}},
      {"0x01020304", HostKind::kIPv4, 1, {1, 2, 3, 4}},
      {"1.2.3.4.", HostKind::kIPv4, 4, {1, 2, 3, 4}},
      {"1.2.3.0x100", HostKind::kBroken, 0, {}},
      {"08", HostKind::kName, 0, {}},
      {"", HostKind::kName, 0, {}},
      {".1", HostKind::kName, 0, {}},
  };
  for (const auto& c : kCases) {
    unsigned char bytes[4] = {};
    int parts = 0;
    EXPECT_EQ(ReadIPv4Address(c.text.data(),
                              TextSpan(0, static_cast<int>(c.text.size())),
                              bytes, &parts),
              c.kind)
        << c.text;
    if (c.kind == HostKind::kIPv4) {
      EXPECT_EQ(parts, c.parts) << c.text;
      EXPECT_EQ(std::string(bytes, bytes + 4),
                std::string(c.bytes, c.bytes + 4))
          << c.text;
    }
  }
}

}  // namespace
}  // namespace url
