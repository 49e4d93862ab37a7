// tumbrex/util/win/command_line.cc

#include "tumbrex/util/win/command_line.h"

namespace tumbrex {

void AppendCommandLineArgument(const std::wstring& argument, std::wstring* command_line) {
  if (!command_line->empty()) command_line->push_back(L' ');

  // npos from find_first_of means none of the special characters occurs, so backslashes alone do
  // not force quoting.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    command_line->append(argument);
    return;
  }

  command_line->push_back(L'"');
  // Each pass takes a run of backslashes and the character after it, because only a following
  // quote changes how the run is read.
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == argument.size()) {
      // Doubled, so the closing quote stays a quote.
      command_line->append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      // Half of the doubled run is read back, and the extra backslash keeps the quote literal: \"
      // becomes \\\".
      command_line->append(backslashes * 2 + 1, L'\\');
    } else {
      command_line->append(backslashes, L'\\');
    }
    command_line->push_back(argument[i]);
  }
  command_line->push_back(L'"');
}

}  // namespace tumbrex
