/*
 * Runs the platform's HTTPTransport against a ScriptedHttpPeer over plain HTTP and compares what
 * the peer received, what the caller got back and which ERROR lines were logged. PostTo builds the
 * usual request around a PiecewiseBody, whose running alphabet lets a test check the joined body
 * with Letters. Tests then adjust the transport before executing it, since later setter calls
 * replace earlier values. Each ScopedLogCapture is created just before the call it observes. The
 * last tests check the user agent and the module version lookup.
 */
#include "tumbrex/util/net/http_transport.h"

#include <windows.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_sorrelite/base/testing/scoped_log_capture.h"
#include "tumbrex/util/net/http_user_agent.h"
#include "tumbrex/util/net/module_version.h"
#include "tumbrex/util/net/testing/scripted_http_peer.h"

namespace tumbrex {
namespace {

using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testing::PeerReply;
using testing::RawHttpRequest;
using testing::ScriptedHttpPeer;

// A body handed out in pieces of the given sizes, then its end; -1 in the
// list stands for a read error.
class PiecewiseBody : public HttpBodySource {
 public:
  explicit PiecewiseBody(std::vector<int64_t> pieces) : pieces_(std::move(pieces)) {}

  FileOperationResult FillBuffer(uint8_t* buffer, size_t max_len) override {
    // Past the last piece each further call returns 0, the end of the body. A piece of size 0 in
    // the list would look the same to the transport and end the body early.
    if (next_ == pieces_.size()) return 0;
    const int64_t size = pieces_[next_++];
    if (size < 0) return -1;
    // Pieces are not split, so each one must fit the transport's buffer; a larger one is reported
    // here but still written below.
    EXPECT_LE(static_cast<size_t>(size), max_len);
    // sent_ runs on across pieces, so {5, 7} yields "abcde" and then "fghijkl", together equal to
    // Letters(12). A lost, repeated or reordered piece would show.
    for (int64_t i = 0; i < size; ++i) buffer[i] = static_cast<uint8_t>('a' + (sent_++ % 26));
    return size;
  }

 private:
  std::vector<int64_t> pieces_;
  size_t next_ = 0;
  int64_t sent_ = 0;
};

std::string Letters(size_t count, size_t start = 0) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>('a' + ((start + i) % 26));
  return text;
}

// The lambda copies status and body, so the script stays valid after the arguments are gone.
ScriptedHttpPeer::Script Answer(int status, const std::string& body = "") {
  return [=](const RawHttpRequest&) { return PeerReply{ScriptedHttpPeer::Reply(status, body)}; };
}

// A POST of the pieces with their total as Content-Length.
std::unique_ptr<HTTPTransport> PostTo(const std::string& url, std::vector<int64_t> pieces = {}) {
  std::unique_ptr<HTTPTransport> transport = HTTPTransport::Create();
  int64_t total = 0;
  // The -1 error marker adds nothing to the announced length: {3, -1} announces 3 bytes.
  for (int64_t piece : pieces) total += piece > 0 ? piece : 0;
  transport->SetHeader("Content-Length", absl::StrCat(total));
  transport->SetURL(url);
  transport->SetMethod("POST");
  transport->SetBodyStream(std::make_unique<PiecewiseBody>(std::move(pieces)));
  transport->SetTimeout(10);
  transport->AllowPlainHttpForTesting();
  return transport;
}

TEST(HTTPTransportTest, FixedLengthBodyHeadersAndResponse) {
  ScriptedHttpPeer peer(Answer(200, "report-id-1"));
  auto transport = PostTo(peer.Url("/cr/report?product=Tarnwick#section"), {5, 7});
  transport->SetHeader("Content-Type", "multipart/form-data; boundary=x");
  // Starts non-empty to show that the response replaces the old content instead of being appended
  // to it.
  std::string response = "stale";
  ASSERT_TRUE(transport->ExecuteSynchronously(&response));
  EXPECT_EQ(response, "report-id-1");

  const std::vector<RawHttpRequest> requests = peer.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RawHttpRequest& request = requests[0];
  // The fragment is not sent; the query is.
  EXPECT_EQ(request.RequestLine(), "POST /cr/report?product=Tarnwick HTTP/1.1");
  // The transport passes this length to WinHTTP instead of adding the header itself; a count of 2
  // would mean that both had written it.
  EXPECT_EQ(request.HeaderCount("Content-Length"), 1);
  EXPECT_EQ(request.Header("Content-Length"), "12");
  EXPECT_EQ(request.HeaderCount("Transfer-Encoding"), 0);
  EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=x");
  EXPECT_EQ(request.Header("User-Agent"), UserAgent());
  EXPECT_EQ(request.body, Letters(12));
}

TEST(HTTPTransportTest, BodyWithoutANumericLengthGoesChunked) {
  // Wine's WinHttpSendRequest, given no total length, announces
  // "Content-Length: 0" and then waits for the reply, so a chunked body
  // cannot be sent there: only the head is checked, against a peer that
  // answers it at once. The chunk framing itself is tested natively.
  for (const char* content_length : {"", "twelve", "-5", "12 "}) {
    // None of these values parses as a size. "12 " and "-5" show that trailing space and a sign
    // are refused too, not read as 12 or 5.
    ScriptedHttpPeer peer(Answer(200), /*head_only=*/true);
    auto transport = PostTo(peer.Url("/upload"), {5});
    transport->SetHeader("Content-Length", content_length);
    // The result is not checked, because it depends on whether the body can be sent after the
    // head.
    transport->ExecuteSynchronously(nullptr);
    const std::vector<RawHttpRequest> requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u) << content_length;
    EXPECT_EQ(requests[0].Header("Transfer-Encoding"), "chunked") << content_length;
    EXPECT_NE(requests[0].Header("Content-Length"), content_length) << content_length;
  }
}

TEST(HTTPTransportTest, OnlyStatuses200To203Succeed) {
  // 204, 206 and 304 are no server errors, yet they fail as well, as only 200 to 203 count as
  // success.
  for (int status : {200, 201, 202, 203, 204, 206, 304, 400, 404, 500, 503}) {
    ScriptedHttpPeer peer(Answer(status, "body"));
    ScopedLogCapture capture;
    std::string response;
    const bool ok = PostTo(peer.Url("/"), {1})->ExecuteSynchronously(&response);
    if (status <= 203) {
      EXPECT_TRUE(ok) << status;
      EXPECT_EQ(response, "body") << status;
      EXPECT_THAT(capture.Messages(), IsEmpty()) << status;
    } else {
      EXPECT_FALSE(ok) << status;
      EXPECT_THAT(capture.Messages(), ElementsAre(absl::StrCat("HTTP status ", status)));
    }
  }
}

TEST(HTTPTransportTest, RefusesBeforeSending) {
  struct Case {
    const char* label;
    std::string url;
    std::string name;
    std::string value;
    bool plain_allowed;
    const char* log;
  };
  // One peer serves all the cases, so the single check after the loop shows that none of them
  // reached it.
  ScriptedHttpPeer peer(Answer(200));
  const std::string url = peer.Url("/");
  // The NUL case passes its length explicitly, since a plain literal would be cut to "a". The name
  // with a CR is expected in escaped form, so that the log entry stays on one line.
  const std::vector<Case> cases = {
      {"CR LF in a value", url, "X-Note", "a\r\nX-Injected: 1", true, "Refusing header \"X-Note\""},
      {"LF in a value", url, "X-Note", "a\nb", true, "Refusing header \"X-Note\""},
      {"NUL in a value", url, "X-Note", std::string("a\0b", 3), true, "Refusing header \"X-Note\""},
      {"CR in a name", url, "X-\rNote", "v", true, "Refusing header \"X-\\rNote\""},
      {"plain HTTP not allowed", url, "X-Note", "v", false, "Refusing to send to a URL"},
      {"no URL", "not a url", "X-Note", "v", true, "WinHttpCrackUrl: "},
  };
  for (const Case& c : cases) {
    std::unique_ptr<HTTPTransport> transport = HTTPTransport::Create();
    transport->SetURL(c.url);
    transport->SetMethod("POST");
    transport->SetHeader(c.name, c.value);
    if (c.plain_allowed) transport->AllowPlainHttpForTesting();
    ScopedLogCapture capture;
    EXPECT_FALSE(transport->ExecuteSynchronously(nullptr)) << c.label;
    // ElementsAre with one matcher also demands that there is exactly one line, so a refusal that
    // logged again further on would fail.
    EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith(c.log))) << c.label;
  }
  EXPECT_THAT(peer.requests(), IsEmpty());
}

TEST(HTTPTransportTest, BodySourceErrorFailsQuietly) {
  ScriptedHttpPeer peer(Answer(200));
  ScopedLogCapture capture;
  // Three letters are read first and the error comes on the second read, so the failure happens
  // after the request head has gone out.
  EXPECT_FALSE(PostTo(peer.Url("/"), {3, -1})->ExecuteSynchronously(nullptr));
  EXPECT_THAT(capture.Messages(), IsEmpty());
}

TEST(HTTPTransportTest, MisbehavingPeers) {
  struct Case {
    const char* label;
    PeerReply reply;
    bool ok;
    const char* log;  // prefix of the only ERROR line; null for none
  };
  // This is 6291456 bytes, at least 1536 reads of the transport's 4096-byte buffer, so the
  // response has to be assembled from many parts.
  const std::string large(6 << 20, 'z');
  const std::vector<Case> cases = {
      {"stalls", PeerReply{"", true}, false, "WinHttpReceiveResponse: "},
      {"closes without answering", PeerReply{""}, false, "WinHttpReceiveResponse: "},
      {"answers garbage", PeerReply{"hello\r\n\r\n"}, false, "WinHttpReceiveResponse: "},
      {"sends a large body", PeerReply{ScriptedHttpPeer::Reply(200, large)}, true, nullptr},
      {"redirects", PeerReply{"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:1/\r\n"
                              "Content-Length: 0\r\n\r\n"},
       false, nullptr},
  };
  for (const Case& c : cases) {
    // The script refers to the case instead of copying it; that holds because the peer is
    // destroyed before the loop moves on.
    ScriptedHttpPeer peer([&](const RawHttpRequest&) { return c.reply; });
    auto transport = PostTo(peer.Url("/"), {4});
    // Replaces the 10 seconds from PostTo so that the stalling peer is given up on quickly.
    transport->SetTimeout(1);
    ScopedLogCapture capture;
    std::string response;
    EXPECT_EQ(transport->ExecuteSynchronously(&response), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(response.size(), large.size()) << c.label;
    }
    // Cases without a prefix are judged by the result alone; their captured messages are not
    // compared.
    if (c.log != nullptr) {
      EXPECT_THAT(capture.Messages(), ElementsAre(StartsWith(c.log))) << c.label;
    }
  }
}

TEST(HTTPTransportTest, TimeoutsOfAnySizeAreAccepted) {
  // 1e300, 3e6 and infinity exceed INT_MAX milliseconds (3e6 s is 3000000000 ms against
  // 2147483647) and are clamped to it. 0, -5 and NaN become 0, no time-out.
  for (double timeout : {1e300, 3e6, 0.0, -5.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    ScriptedHttpPeer peer(Answer(200));
    auto transport = PostTo(peer.Url("/"), {1});
    transport->SetTimeout(timeout);
    EXPECT_TRUE(transport->ExecuteSynchronously(nullptr)) << timeout;
  }
}

TEST(HTTPTransportTest, UserAgentNamesTheSystem) {
  const std::string user_agent = UserAgent();
  EXPECT_THAT(user_agent, StartsWith("Tumbrex/0.8.0 WinHTTP/"));
  // The system part appears only where kernel32.dll says it is for Windows
  // NT (Wine's does not); a 64-bit process names nothing after "x64".
  VS_FIXEDFILEINFO kernel32 = {};
  ASSERT_TRUE(GetModuleVersionAndType(base::FilePath(L"kernel32.dll"), &kernel32));
  // VOS_NT_WINDOWS32 combines two flags, so the masked value is compared with the whole constant;
  // a nonzero test would accept either flag alone.
  if ((kernel32.dwFileOS & VOS_NT_WINDOWS32) == VOS_NT_WINDOWS32) {
    EXPECT_THAT(user_agent, HasSubstr(" Windows_NT/"));
    EXPECT_THAT(user_agent, EndsWith(" (x64)"));
  } else {
    EXPECT_THAT(user_agent, Not(HasSubstr("Windows_NT")));
  }
}

TEST(ModuleVersionTest, ReadsVersionResources) {
  VS_FIXEDFILEINFO info = {};
  ASSERT_TRUE(GetModuleVersionAndType(base::FilePath(L"kernel32.dll"), &info));
  // The structure started zeroed, so finding the signature that every VS_FIXEDFILEINFO carries
  // shows that it was filled in.
  EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
  // Flag bits outside the mask have no defined meaning; callers can rely on their being cleared.
  EXPECT_EQ(info.dwFileFlags & ~info.dwFileFlagsMask, 0u);

  ScopedLogCapture capture;
  EXPECT_FALSE(GetModuleVersionAndType(base::FilePath(L"C:\\no\\such\\module.dll"), &info));
  EXPECT_THAT(capture.Messages(),
              ElementsAre(StartsWith("GetFileVersionInfoSize: C:\\no\\such\\module.dll: ")));
}

}  // namespace
}  // namespace tumbrex
