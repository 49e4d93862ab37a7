/*
 * Checks the conversion helpers on hand-built inputs, with no network involved. Header splitting
 * is driven by a table of raw lines, the description text is compared in full, and the final
 * conversion is checked for both replies and failures. The failure test compares its message with
 * DescribeResponseInfo itself, so the exact wording is pinned in one test alone.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/internal/response_conversion.h"

#include <map>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "ferrun/base/referent.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace internal {
namespace {

using ::testing::IsEmpty;

// Wraps plain lines in the reference-counted list that ResponseInfo::headers holds. Leaving that
// field unset is a different case from passing an empty list, and both are tested.
ferrun::base::ReferentPtr<ferrun::net::SharedHeaders> Lines(std::vector<std::string> lines) {
  return ferrun::base::MakeReferent<ferrun::net::SharedHeaders>(nullptr, std::move(lines));
}

// One row of the splitting table: the input lines and the exact contents expected in both outputs.
struct HeaderCase {
  std::string name;
  std::vector<std::string> lines;
  std::map<std::string, std::string> headers;
  std::vector<std::string> unparsed;
};

// The rows sit on the edges of the rules. "HTTP/" has exactly the five characters a status line
// needs and is dropped, while "HTTP" has four and is kept as unparsed. The same status text in
// second place is kept too, because only index 0 is considered.
TEST(SplitHeaderLinesTest, SplitsAtFirstColonAndDropsOnlyALeadingStatusLine) {
  const std::vector<HeaderCase> cases = {
      {"typical reply",
       {"HTTP/1.1 200 OK", "Content-Type: application/x-protobuf", "X-Flag"},
       {{"Content-Type", " application/x-protobuf"}},
       {"X-Flag"}},
      {"status line not first", {"A: 1", "HTTP/1.1 200 OK"}, {{"A", " 1"}}, {"HTTP/1.1 200 OK"}},
      {"bare HTTP/ first", {"HTTP/"}, {}, {}},
      {"four characters first", {"HTTP"}, {}, {"HTTP"}},
      {"colon in value", {"A:b:c"}, {{"A", "b:c"}}, {}},
      {"repeated name keeps last", {"Set:1", "Set:2"}, {{"Set", "2"}}, {}},
      {"empty line", {"HTTP/1.1 204 No Content", ""}, {}, {""}},
      {"empty name and value", {":"}, {{"", ""}}, {}},
  };
  for (const HeaderCase& c : cases) {
    // Adds the row's name to a failure message, since all rows share the same two assertions.
    SCOPED_TRACE(c.name);
    HttpClient::HttpResponse response;
    SplitHeaderLines(c.lines, &response);
    EXPECT_EQ(response.headers, c.headers);
    EXPECT_EQ(response.unparsed_headers, c.unparsed);
  }
}

TEST(DescribeResponseInfoTest, QuotesDescriptionAndIndentsHeaderLines) {
  ferrun::net::ResponseInfo cancelled;
  cancelled.id = 7;
  cancelled.type = ferrun::net::RequestStatus::kNoHttpStatus;
  cancelled.code = 1;
  EXPECT_EQ(DescribeResponseInfo(cancelled),
            "ResponseInfo[id: 7, type: 0, code: 1, description: \"\", headers: ]");

  ferrun::net::ResponseInfo failed;
  failed.id = 12;
  failed.type = ferrun::net::RequestStatus::kNoHttpStatus;
  failed.code = 2;
  // Contains a quote, a line feed and a backslash, the characters whose escaping the expected text
  // checks. The header lines below are expected with their line feeds and tabs unescaped.
  failed.description = "Status_ConnectFailed: \"12029\"\n\\";
  failed.headers = Lines({"HTTP/1.1 502 Bad Gateway", "A: b"});
  EXPECT_EQ(DescribeResponseInfo(failed),
            "ResponseInfo[id: 12, type: 0, code: 2, "
            "description: \"Status_ConnectFailed: \\\"12029\\\"\\n\\\\\", "
            "headers: \n\t\tHTTP/1.1 502 Bad Gateway\n\t\tA: b]");

  // Leaves id, type and code at their defaults, which the expected text shows as 0, 1 and 0. The
  // empty list still produces the leading line feed and tabs, unlike the unset list in the first
  // case.
  ferrun::net::ResponseInfo empty_list;
  empty_list.headers = Lines({});
  EXPECT_EQ(DescribeResponseInfo(empty_list),
            "ResponseInfo[id: 0, type: 1, code: 0, description: \"\", headers: \n\t\t]");
}

// Error codes such as 404 and 503 must give an ok result, because the caller has to see the reply
// to interpret it.
TEST(ToHttpResultTest, AnyHttpStatusIsAResponse) {
  for (int code : {200, 400, 404, 503}) {
    ferrun::net::ResponseInfo info;
    info.type = ferrun::net::RequestStatus::kHttpStatus;
    info.code = code;
    info.headers = Lines({"HTTP/1.1 x", "K: v"});
    absl::StatusOr<HttpClient::HttpResponse> result = ToHttpResult("reply", info);
    ASSERT_TRUE(result.ok()) << code;
    EXPECT_EQ(result->status_code, code);
    EXPECT_EQ(result->body, "reply");
    EXPECT_EQ(result->headers, (std::map<std::string, std::string>{{"K", " v"}}));
  }
}

TEST(ToHttpResultTest, NoHeaderListGivesNoHeaders) {
  // The type is left at its default, which counts as an HTTP reply, so setting the code is enough
  // to get a response.
  ferrun::net::ResponseInfo info;
  info.code = 200;
  absl::StatusOr<HttpClient::HttpResponse> result = ToHttpResult("", info);
  ASSERT_TRUE(result.ok());
  EXPECT_THAT(result->headers, IsEmpty());
  EXPECT_THAT(result->unparsed_headers, IsEmpty());
}

TEST(ToHttpResultTest, NoHttpStatusMapsTheFailureKind) {
  // Codes 0 and 3 lie on either side of the two named failure kinds and check the default branch.
  const struct {
    int32_t code;
    absl::StatusCode expected;
  } cases[] = {
      {1, absl::StatusCode::kCancelled},
      {2, absl::StatusCode::kInternal},
      {0, absl::StatusCode::kUnknown},
      {3, absl::StatusCode::kUnknown},
  };
  for (const auto& c : cases) {
    ferrun::net::ResponseInfo info;
    info.id = 5;
    info.type = ferrun::net::RequestStatus::kNoHttpStatus;
    info.code = c.code;
    info.description = "Status_ConnectFailed: 12029";
    // The body passed here has no place in an error status, so the checks cover just the code and
    // the message.
    absl::StatusOr<HttpClient::HttpResponse> result = ToHttpResult("dropped", info);
    EXPECT_EQ(result.status().code(), c.expected) << c.code;
    EXPECT_EQ(result.status().message(), DescribeResponseInfo(info));
  }
}

}  // namespace
}  // namespace internal
}  // namespace wireless_kestrine_pellan_pellanlog
