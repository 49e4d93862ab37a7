// wireless/kestrine/pellan/pellanlog/cplusplus/ferrun/internal/response_conversion.h
//
// Turns what the network layer delivers for one request (body and
// `ferrun::net::ResponseInfo`) into what an `HttpClient` callback receives:
// an `HttpResponse` when an HTTP response arrived, else an error status that
// describes the `ResponseInfo`.

#ifndef WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_FERRUN_INTERNAL_RESPONSE_CONVERSION_H_
#define WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_FERRUN_INTERNAL_RESPONSE_CONVERSION_H_

#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "ferrun/net/response_info.h"
#include "wireless/kestrine/pellan/pellanlog/cplusplus/http_client.h"

namespace wireless_kestrine_pellan_pellanlog {
namespace internal {

// Splits raw header lines into `response->headers` (name:value at the first
// colon, untrimmed, last repeat wins) and `response->unparsed_headers` (lines
// without a colon, in order). A first line of at least five characters that
// begins with "HTTP/" and has no colon is the status line and is dropped.
void SplitHeaderLines(const std::vector<std::string>& lines, HttpClient::HttpResponse* response);

// "ResponseInfo[id: I, type: T, code: C, description: "D", headers: H]" with
// D escaped and H empty without a header list, else each line preceded by a
// line feed and two tabs.
std::string DescribeResponseInfo(const ferrun::net::ResponseInfo& info);

// The `HttpResponse` (status code, `body`, split headers) when `info` reports
// an HTTP response, whatever its code; otherwise CANCELLED (code 1),
// INTERNAL (code 2) or UNKNOWN (any other code) with the text of
// `DescribeResponseInfo`, and `body` is dropped.
absl::StatusOr<HttpClient::HttpResponse> ToHttpResult(std::string body,
                                                      const ferrun::net::ResponseInfo& info);

}  // namespace internal
}  // namespace wireless_kestrine_pellan_pellanlog

#endif  // WIRELESS_KESTRINE_PELLAN_PELLANLOG_CPLUSPLUS_FERRUN_INTERNAL_RESPONSE_CONVERSION_H_
