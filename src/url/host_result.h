// host_result.h: what host canonicalization found out about a host.

#ifndef URL_HOST_RESULT_H_
#define URL_HOST_RESULT_H_

#include "url/url_layout.h"

namespace url {

enum class HostKind {
  kName,    // An ordinary host name, or text that is not an address.
  kBroken,  // The host is unusable.
  kIPv4,
  kIPv6,
};

struct HostResult {
  HostKind kind = HostKind::kName;
  // Number of parts of an IPv4 address (1 to 4).
  int ipv4_part_count = 0;
  // Where the host was written in the output.
  TextSpan output_span;
  // IPv4 in the first 4 bytes, IPv6 in all 16, most significant byte first.
  unsigned char address[16] = {};
};

}  // namespace url

#endif  // URL_HOST_RESULT_H_
