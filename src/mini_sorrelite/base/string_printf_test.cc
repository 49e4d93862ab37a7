/*
 * Checks string formatting through both the returned string and the caller's buffer. The sizes are
 * picked to reach the stack buffer, the heap retry and the upper limit, and the last test checks
 * that the thread's error state survives.
 */
#include "mini_sorrelite/base/string_printf.h"

#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// FormatIntoBuffer takes a va_list, so the tests need a variadic function to build one.
int FormatInto(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = FormatIntoBuffer(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

TEST(StringPrintfTest, FormatsPlainAndPositionalArguments) {
  EXPECT_EQ(FormatToString("%s (%u)", "text", 2u), "text (2)");
  EXPECT_EQ(FormatToString("%2$s-%1$d", 5, "x"), "x-5");
  EXPECT_EQ(FormatToString("%08x-%04x-%02x", 0x3020100u, 0x504u, 0xfu), "03020100-0504-0f");
  EXPECT_EQ(FormatToString("%llu", 18446744073709551615ull), "18446744073709551615");
  EXPECT_EQ(FormatToString("%s", ""), "");
}

TEST(StringPrintfTest, LongResultsAreReturnedWhole) {
  // 1023 characters and the NUL just fill the 1024-byte stack buffer, and 1024 is the first length
  // to need the heap. The "<%s>" form adds two more.
  for (size_t length : {1023u, 1024u, 5000u, 100000u}) {
    const std::string text(length, 'a');
    EXPECT_EQ(FormatToString("%s", text.c_str()), text) << length;
    EXPECT_EQ(FormatToString("<%s>", text.c_str()), "<" + text + ">") << length;
  }
}

TEST(StringPrintfTest, ResultsAbove32MiBAppendNothing) {
  // Pads an empty string to 41943040 characters, above the limit of 33554431.
  EXPECT_EQ(FormatToString("%*s", 40 * 1024 * 1024, ""), "");
}

TEST(StringPrintfTest, BufferTooSmallIsEmptiedAndTheFullLengthReturned) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(FormatInto(buffer, sizeof(buffer), "%s", "hello world"), 11);
  EXPECT_EQ(buffer[0], '\0');
  // With size 0 there is no byte to clear, so a null buffer is accepted and only the length comes
  // back.
  EXPECT_EQ(FormatInto(nullptr, 0, "%s", "hello"), 5);
  // Three characters and the NUL exactly fill the buffer.
  EXPECT_EQ(FormatInto(buffer, sizeof(buffer), "%s", "abc"), 3);
  EXPECT_STREQ(buffer, "abc");
}

TEST(StringPrintfTest, KeepsErrnoAndLastError) {
  errno = EINVAL;
  SetLastError(ERROR_INVALID_HANDLE);
  // 5000 characters do not fit the stack buffer, so the error state must also survive a failed
  // first attempt.
  std::string result = FormatToString("%s", std::string(5000, 'b').c_str());
  EXPECT_EQ(result.size(), 5000u);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace base
