// Header blocks, header and URL checks, and URL texts for log lines.

#include <string>

#include "ferrun/net/header_block.h"
#include "ferrun/net/loggable_url.h"
#include "ferrun/net/request_validation.h"
#include "gtest/gtest.h"
#include "url/ferrun_url.h"

namespace ferrun {
namespace net {
namespace {

TEST(HeaderBlockTest, LinesInKeyOrderWithCookieFlushFirst) {
  const struct {
    HeaderMap headers;
    std::string block;
  } kCases[] = {
      {{}, ""},
      {{{"X-B", "2"}, {"Content-Type", "application/x-protobuf"}},
       "Content-Type: application/x-protobuf\r\nX-B: 2\r\n"},
      {{{"Cookie", "NID=1"}, {"Authorization", "Bearer t"}},
       "Cookie: flush\r\nAuthorization: Bearer t\r\nCookie: NID=1\r\n"},
      {{{"cookie", "NID=1"}}, "cookie: NID=1\r\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(BuildHeaderBlock(c.headers), c.block);
}

TEST(RequestValidationTest, HeadersWithLineBreaksOrNulAreRefused) {
  const struct {
    HeaderMap headers;
    bool sendable;
  } kCases[] = {
      {{}, true},
      {{{"Authorization", "Bearer abc.def"}}, true},
      {{{"Authorization", "Bearer abc\r\nX-Injected: 1"}}, false},
      {{{"Authorization", "Bearer abc\n"}}, false},
      {{{"X-Name\r", "v"}}, false},
      {{{"X", std::string("a\0b", 3)}}, false},
      {{{std::string("N\0", 2), "v"}}, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AreSendableHeaders(c.headers), c.sendable)
        << (c.headers.empty() ? "" : c.headers.begin()->second);
  }
}

TEST(RequestValidationTest, OnlyUrlsWithHostAndRealPortAreSent) {
  const struct {
    const char* text;
    bool sendable;
  } kCases[] = {
      {"https://collector.example/log", true},
      {"http://127.0.0.1:8080/x", true},
      {"host/path", false},         // no scheme: empty host, port -1
      {"http://", false},           // no host
      {"http://host:99999/", false},  // port text out of range
      {"http://host:0/", false},    // port 0 would reach port 80
  };
  for (const auto& c : kCases) EXPECT_EQ(IsSendableUrl(Url(std::string(c.text))), c.sendable)
      << c.text;
}

TEST(LoggableUrlTest, DropsUserInformation) {
  const struct {
    const char* text;
    const char* logged;
  } kCases[] = {
      {"https://user:secret@host/a?b=c@d#e", "https://host/a?b=c@d#e"},
      {"https://user@host:8443/", "https://host:8443/"},
      {"https://host/path@x", "https://host/path@x"},
      {"http://host", "http://host/"},
      {"host/path", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(LoggableUrlText(Url(std::string(c.text))), c.logged);
}

}  // namespace
}  // namespace net
}  // namespace ferrun
