/*
 * Compares the exact text AppendCommandLineArgument produces with literals written out by hand,
 * without starting a process or parsing anything back. One test quotes single arguments from a
 * table, the other checks how successive calls join them.
 */
#include "tumbrex/util/win/command_line.h"

#include <string>

#include "gtest/gtest.h"

namespace tumbrex {
namespace {

// Cuts each wide character down to a char, which is enough for failure messages because the
// table's arguments are all ASCII.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(AppendCommandLineArgumentTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"", L"\"\""},
      {L"abc", L"abc"},
      {L"C:\\no\\blanks\\", L"C:\\no\\blanks\\"},
      {L"a b", L"\"a b\""},
      {L"a\tb", L"\"a\tb\""},
      {L"a\nb", L"\"a\nb\""},
      {L"a\vb", L"\"a\vb\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"\\\\\\\"", L"\"\\\\\\\\\\\\\\\"\""},  // Three backslashes and a quote: 7 + quote.
      {L"C:\\Program Files\\x\\", L"\"C:\\Program Files\\x\\\\\""},
      {L"a\\\\ b\\\\", L"\"a\\\\ b\\\\\\\\\""},  // Inner run kept, final run doubled.
      {L"a\\b c", L"\"a\\b c\""},
      {L"\"", L"\"\\\"\""},
  };
  for (const Case& c : cases) {
    // A fresh string for each case, since a command line that is not empty would put a space
    // before the result.
    std::wstring command_line;
    AppendCommandLineArgument(c.argument, &command_line);
    EXPECT_EQ(command_line, c.expected) << Narrow(c.argument);
  }
}

TEST(AppendCommandLineArgumentTest, SeparatesArgumentsWithOneSpace) {
  std::wstring command_line;
  AppendCommandLineArgument(L"--database=C:\\My Data\\db", &command_line);
  AppendCommandLineArgument(L"--no-rate-limit", &command_line);
  // An empty argument has to show up as a pair of quotes; a bare space would be lost when the line
  // is split.
  AppendCommandLineArgument(L"", &command_line);
  EXPECT_EQ(command_line, L"\"--database=C:\\My Data\\db\" --no-rate-limit \"\"");
}

}  // namespace
}  // namespace tumbrex
