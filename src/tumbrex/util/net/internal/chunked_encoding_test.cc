/*
 * Checks the exact bytes of framed chunks, from the empty last chunk to sizes that need several
 * hexadecimal digits.
 */
#include "tumbrex/util/net/internal/chunked_encoding.h"

#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace tumbrex {
namespace internal {
namespace {

TEST(ChunkedEncodingTest, FramesChunks) {
  // The explicit lengths keep the NUL byte, which would otherwise end the literal.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "0\r\n\r\n"},
      {"hello", "5\r\nhello\r\n"},
      {std::string("\0\r\n", 3), std::string("3\r\n\0\r\n\r\n", 8)},
      {std::string(26, 'x'), "1a\r\n" + std::string(26, 'x') + "\r\n"},
      {std::string(0x8000, 'y'), "8000\r\n" + std::string(0x8000, 'y') + "\r\n"},
  };
  // One string serves all cases and starts out non-empty, so framing that appended instead of
  // replacing would fail.
  std::string chunk = "left over";
  for (const auto& [data, framed] : cases) {
    FrameChunk(data, &chunk);
    EXPECT_EQ(chunk, framed);
  }
}

}  // namespace
}  // namespace internal
}  // namespace tumbrex
