#include "ferrun/net/header_block.h"

namespace ferrun {
namespace net {

std::string BuildHeaderBlock(const HeaderMap& headers) {
  std::string block;
  if (headers.count("Cookie") != 0) block = "Cookie: flush\r\n";
  for (const auto& [name, value] : headers) {
    block += name;
    block += ": ";
    block += value;
    block += "\r\n";
  }
  return block;
}

}  // namespace net
}  // namespace ferrun
