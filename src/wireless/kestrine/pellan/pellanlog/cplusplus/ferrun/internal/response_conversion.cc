/*
 * Converts one finished network request into the result handed to an HttpClient callback.
 * ToHttpResult first looks at the type to learn whether an HTTP reply exists, then either fills a
 * response, passing its header lines to SplitHeaderLines, or builds an error whose text comes from
 * DescribeResponseInfo. The functions keep no state between calls.
 */
#include "wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/internal/response_conversion.h"

#include <utility>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/substitute.h"
#include "ferrun/base/escape_string.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace internal {

void SplitHeaderLines(const std::vector<std::string>& lines, HttpClient::HttpResponse* response) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t colon = line.find(':');
    // The colon test comes before the status line test, so a first line "HTTP/1.1 200 a:b" is
    // stored as header "HTTP/1.1 200 a" with value "b".
    if (colon != std::string::npos) {
      response->headers[line.substr(0, colon)] = line.substr(colon + 1);
      continue;
    }
    const bool is_status_line = i == 0 && line.size() >= 5 && absl::StartsWith(line, "HTTP/");
    if (!is_status_line) response->unparsed_headers.push_back(line);
  }
}

std::string DescribeResponseInfo(const ferrun::net::ResponseInfo& info) {
  std::string headers;
  if (info.headers) {
    // StrJoin puts separators only between lines, so the first one is added here. A present but
    // empty list therefore still yields one line feed and two tabs.
    headers = absl::StrCat("\n\t\t", absl::StrJoin(info.headers->lines, "\n\t\t"));
  }
  return absl::Substitute("ResponseInfo[id: $0, type: $1, code: $2, description: \"$3\", headers: $4]",
                          info.id, info.type, info.code,
                          ferrun::base::EscapeString(info.description), headers);
}

absl::StatusOr<HttpClient::HttpResponse> ToHttpResult(std::string body,
                                                      const ferrun::net::ResponseInfo& info) {
  // The type decides how to read the code: 2 is a status code in an HTTP reply but a failure kind
  // without one.
  if (info.type != ferrun::net::RequestStatus::kNoHttpStatus) {
    HttpClient::HttpResponse response;
    response.status_code = info.code;
    response.body = std::move(body);
    if (info.headers) SplitHeaderLines(info.headers->lines, &response);
    return response;
  }
  const std::string description = DescribeResponseInfo(info);
  switch (info.code) {
    case ferrun::net::RequestStatus::kCancelled:
      return absl::CancelledError(description);
    case ferrun::net::RequestStatus::kFailed:
      return absl::InternalError(description);
    default:
      return absl::UnknownError(description);
  }
}

}  // namespace internal
}  // namespace wireless_kestrine_pellan_pellanlog
