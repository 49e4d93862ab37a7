// ip_address.h: reading and writing IPv4 and IPv6 literals of hosts.
//
// IPv4 addresses are accepted with one to four parts, each decimal, octal
// (leading "0") or hexadecimal (leading "0x"); the last part fills the
// remaining bytes. IPv6 literals are bracketed and may end in an IPv4 tail.

#ifndef URL_IP_ADDRESS_H_
#define URL_IP_ADDRESS_H_

#include "url/canon_output.h"
#include "url/host_result.h"
#include "url/url_layout.h"

namespace url {

// Reads `span` of `text` as an IPv4 address into `address` (4 bytes) and
// `*part_count`. Returns kIPv4, kBroken for an address whose numbers do not
// fit, or kName for text that is not an IPv4 address.
HostKind ReadIPv4Address(const char* text, const TextSpan& span,
                         unsigned char address[4], int* part_count);

// Writes four bytes in dotted decimal.
void WriteIPv4Address(const unsigned char address[4],
                      CanonOutputT<char>* output);

// Reads a bracketed IPv6 literal into `address` (16 bytes); false when
// `span` is not one.
bool ReadIPv6Address(const char* text, const TextSpan& span,
                     unsigned char address[16]);

// Writes 16 bytes as lower-case hexadecimal groups, the first longest run of
// at least two zero groups contracted to "::". No brackets.
void WriteIPv6Address(const unsigned char address[16],
                      CanonOutputT<char>* output);

// Examines `span` of `text` (a host already written canonically) for an
// address. An IPv4 or IPv6 address is written to `output` in canonical form
// and `*result` gets its kind, address and output span; kBroken means the
// text looks like an address that is invalid; kName writes nothing.
void CanonIPAddress(const char* text, const TextSpan& span,
                    CanonOutputT<char>* output, HostResult* result);

}  // namespace url

#endif  // URL_IP_ADDRESS_H_
