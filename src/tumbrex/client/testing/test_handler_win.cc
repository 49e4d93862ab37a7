// tumbrex/client/testing/test_handler_win.cc

#include "tumbrex/client/testing/test_handler.h"

#include <windows.h>

#include <fstream>
#include <memory>
#include <utility>

namespace tumbrex {
namespace test {

base::FilePath TestHandlerPath() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return base::FilePath(std::wstring(self, length)).DirName().Append(L"tumbrex_test_handler.exe");
}

// Splits a line at raw tabs, then undoes the backslash escapes. The characters a, \, t, b, a raw
// tab and c give two fields, the first being a, tab, b and the second c. A file that cannot be
// opened gives an empty list.
std::vector<std::vector<std::string>> ReadTestHandlerRecord(const base::FilePath& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream file(path.value().c_str(), std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    // Starting with one field keeps back() valid and turns an empty line into one empty field.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t') {
        fields.emplace_back();
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        // Stepping past the escaped character keeps it from being read as a separator or a new
        // escape. A lone backslash at the end of a line stays literal.
        const char escaped = line[++i];
        fields.back() += escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped;
      } else {
        fields.back() += line[i];
      }
    }
    lines.push_back(fields);
  }
  return lines;
}

std::vector<std::vector<std::string>> ReadTestHandlerRecordLines(const base::FilePath& path,
                                                                 const std::string& kind) {
  std::vector<std::vector<std::string>> lines;
  // Moving out is fine because the list is a temporary that lives only for this loop.
  for (auto& line : ReadTestHandlerRecord(path)) {
    if (!line.empty() && line[0] == kind) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<CrashReportDatabase::Report> PendingReportsOf(const base::FilePath& path) {
  std::vector<CrashReportDatabase::Report> reports;
  std::unique_ptr<CrashReportDatabase> database =
      CrashReportDatabase::InitializeWithoutCreating(path);
  if (database) database->GetPendingReports(&reports);
  return reports;
}

}  // namespace test
}  // namespace tumbrex
