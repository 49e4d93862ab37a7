// url/port_number.h: the values a port number takes besides 0 to 65535.

#ifndef URL_PORT_NUMBER_H_
#define URL_PORT_NUMBER_H_

namespace url {

// A port is an int: a number from 0 to 65535, or one of these.
enum PortSentinel : int {
  // No port: the text has none, or the scheme has no default port.
  kPortUnspecified = -1,
  // The port text is not a number from 0 to 65535.
  kPortInvalid = -2,
};

}  // namespace url

#endif  // URL_PORT_NUMBER_H_
