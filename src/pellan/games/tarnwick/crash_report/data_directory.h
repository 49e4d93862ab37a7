// pellan/games/tarnwick/crash_report/data_directory.h
//
// Where Faultcatch keeps its files: the product's directory is
// <base>\Quenby\<product>, <base> being the user's local application data
// folder or, when the shell cannot name it, the temporary directory; the
// data directory is <product directory>\Faultcatch, and the crash-report
// database lies in its subdirectory Tumbrex.

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_DATA_DIRECTORY_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_DATA_DIRECTORY_H_

#include <string>
#include <string_view>

namespace crash_reporter {

// Creates the product's directory with every missing parent and returns its
// path; the empty string (after an ERROR line) when that fails. An empty
// product gives <base>\Quenby\ itself. The temporary directory ends in a
// backslash, so that path holds a doubled separator.
std::wstring LocalAppDataPath(std::wstring_view product);

// Creates <product directory>\Faultcatch for `product` ("Unknown" when
// empty) and returns it; empty when either directory cannot be created.
std::wstring FaultcatchDataDirectory(std::wstring_view product);

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_DATA_DIRECTORY_H_
