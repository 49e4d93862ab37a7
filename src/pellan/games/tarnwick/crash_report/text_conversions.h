// pellan/games/tarnwick/crash_report/text_conversions.h
//
// Strict conversions between the UTF-8 texts and the UTF-16 (wide) texts at
// the boundary of Faultcatch. Unlike base::Utf8ToWide and base::WideToUtf8,
// which replace what is ill-formed, these refuse it: an input that is not
// valid in its encoding gives an empty optional, never an error or a
// partial text.
//
//   std::optional<std::wstring> path = crash_reporter::Utf8ToWideOptional(dll_path);
//   if (!path) return false;
//   LOG(INFO) << crash_reporter::WideToUtf8OrFailed(directory);

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_TEXT_CONVERSIONS_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_TEXT_CONVERSIONS_H_

#include <optional>
#include <string>
#include <string_view>

namespace crash_reporter {

// UTF-8 to UTF-16: code points up to U+10FFFF, those above U+FFFF as
// surrogate pairs. Empty when `utf8` is not well-formed UTF-8 (overlong
// forms, encoded surrogates and truncated sequences included).
std::optional<std::wstring> Utf8ToWideOptional(std::string_view utf8);

// UTF-16 to UTF-8. Empty when `wide` holds a lone surrogate.
std::optional<std::string> WideToUtf8Optional(std::wstring_view wide);

// WideToUtf8Optional, with "[failed]" in place of a text that does not
// convert: the form in which log lines show paths and names.
std::string WideToUtf8OrFailed(std::wstring_view wide);

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_TEXT_CONVERSIONS_H_
