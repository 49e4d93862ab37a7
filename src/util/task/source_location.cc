// util/task/source_location.cc

#include "util/task/source_location.h"

#include "absl/strings/cord.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"

namespace util {

const absl::string_view kSourceLocationTraceTypeUrl =
    "type.quenby.com/util.SourceLocationTrace";

namespace {

bool HasPayloads(const absl::Status& status) {
  bool any = false;
  status.ForEachPayload([&any](absl::string_view, const absl::Cord&) { any = true; });
  return any;
}

}  // namespace

void AppendSourceLocation(const SourceLocation& location, absl::Status* status) {
  if (status->ok() || (status->message().empty() && !HasPayloads(*status))) return;
  absl::Cord trace =
      status->GetPayload(kSourceLocationTraceTypeUrl).value_or(absl::Cord());
  // The separator goes in front of every entry but the first, so there is no trailing newline:
  // a.cc:1, then b.cc:2, gives two lines.
  if (!trace.empty()) trace.Append("\n");
  trace.Append(absl::StrCat(location.file_name(), ":", location.line()));
  status->SetPayload(kSourceLocationTraceTypeUrl, std::move(trace));
}

std::vector<SourceLocationEntry> GetSourceLocationTrace(const absl::Status& status) {
  std::vector<SourceLocationEntry> entries;
  const absl::optional<absl::Cord> trace = status.GetPayload(kSourceLocationTraceTypeUrl);
  if (!trace.has_value()) return entries;
  for (absl::string_view line : absl::StrSplit(std::string(*trace), '\n')) {
    // The last colon splits the line, so a file name may hold colons itself: C:/a.cc:12 gives
    // C:/a.cc and 12.
    const size_t colon = line.rfind(':');
    SourceLocationEntry entry;
    // A line without a colon, or whose tail is not a number that fits `line`, is skipped and the
    // rest still read. An empty payload splits into one empty line and so gives no entries.
    if (colon == absl::string_view::npos ||
        !absl::SimpleAtoi(line.substr(colon + 1), &entry.line)) {
      continue;
    }
    entry.file_name = std::string(line.substr(0, colon));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string StatusText(const absl::Status& status) {
  if (!status.GetPayload(kSourceLocationTraceTypeUrl).has_value()) return status.ToString();
  // Erasing from a copy leaves the caller's trace in place.
  absl::Status shown = status;
  shown.ErasePayload(kSourceLocationTraceTypeUrl);
  return shown.ToString();
}

}  // namespace util
