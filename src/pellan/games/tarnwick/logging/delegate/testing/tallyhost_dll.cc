// pellan/games/tarnwick/logging/delegate/testing/tallyhost_dll.cc

#include "pellan/games/tarnwick/logging/delegate/testing/tallyhost_dll.h"

#include <windows.h>

#include <cstdlib>
#include <cstdio>

#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace testing {
namespace {

using ::wireless_kestrine_pellan_tarnwick::Record;
using ::wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch;

constexpr wchar_t kPellanGamesKey[] = L"SOFTWARE\\Quenby\\Pellan Games";

HMODULE Module() {
  // Loaded on the first call and kept in a static that is never freed here, so addresses taken
  // from it stay usable. A failed load aborts the program, because no export could be called
  // without the module.
  static HMODULE module = LoadLibraryW(L"tallyhost.dll");
  if (module == nullptr) {
    std::fprintf(stderr, "LoadLibraryW(tallyhost.dll) failed: error %lu\n", GetLastError());
    std::abort();
  }
  return module;
}

TarnwickRecordBatch ParseBatch(const std::string& text) {
  TarnwickRecordBatch batch;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // On bad text the test is marked as failed and whatever was parsed is still returned.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &batch)) << text;
  return batch;
}

}  // namespace

// Aborts on an unknown name rather than returning null, so callers can use the result without a
// check. The pointer is untyped, and the caller must cast it to the export's real signature.
void* TallyhostExport(const char* name) {
  FARPROC proc = GetProcAddress(Module(), name);
  if (proc == nullptr) {
    std::fprintf(stderr, "tallyhost.dll does not export %s\n", name);
    std::abort();
  }
  return reinterpret_cast<void*>(proc);
}

std::string LastBatchText() {
  // 4 << 20 is 4,194,304 bytes, filled with zeros so that the text ends at a zero byte even if the
  // export writes none.
  std::string buffer(4 << 20, '\0');
  TALLYHOST(get_last_batch_debug_string)(buffer.data(), static_cast<int32_t>(buffer.size()));
  // Cuts the string at its first zero byte; without this, the unused rest of the buffer would be
  // handed to the text parser.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

TarnwickRecordBatch LastBatch() { return ParseBatch(LastBatchText()); }

std::vector<TarnwickRecordBatch> PrintedBatches(const std::string& stdout_text) {
  std::vector<TarnwickRecordBatch> batches;
  const std::vector<std::string> parts = absl::StrSplit(stdout_text, "Exporting:\n");
  // Part 0 is whatever was printed before the first marker, so it is skipped. Two markers give
  // three parts and two batches, and text without a marker gives none.
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string text;
    for (absl::string_view line : absl::StrSplit(parts[i], '\n')) {
      // These two lines are printed along with the batch but are not fields of it, so the text
      // parser would reject them.
      if (absl::StartsWith(line, "Experiment token: ") ||
          absl::StartsWith(line, "Quessel cookie: ")) {
        continue;
      }
      text.append(line.data(), line.size());
      text.push_back('\n');
    }
    batches.push_back(ParseBatch(text));
  }
  return batches;
}

std::vector<std::string> LogLineTexts(const std::string& stderr_text) {
  std::vector<std::string> texts;
  for (absl::string_view line : absl::StrSplit(stderr_text, '\n')) {
    // Text up to the first "] " is taken as the log prefix: "E module_pin_win.cc:42] Unable" gives
    // "Unable". A later "] " stays in the text, and lines without one are dropped.
    const size_t end = line.find("] ");
    if (end != absl::string_view::npos) texts.emplace_back(line.substr(end + 2));
  }
  return texts;
}

std::vector<Record> RecordsOf(const TarnwickRecordBatch& batch, int64_t code) {
  std::vector<Record> records;
  // Matches are copied in batch order, so the result does not depend on the batch's lifetime.
  for (const Record& record : batch.records()) {
    if (record.event_code() == code) records.push_back(record);
  }
  return records;
}

std::vector<int64_t> CodesOf(const TarnwickRecordBatch& batch) {
  std::vector<int64_t> codes;
  // One entry per record, in order and with repeats kept, so tests can compare the exact sequence.
  for (const Record& record : batch.records()) codes.push_back(record.event_code());
  return codes;
}

void SetRegistryLogSourceRaw(unsigned long type, const std::string& bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPellanGamesKey, 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Type and bytes are stored as given, even when they do not fit each other, so malformed values
  // can be set up. EXPECT lets a failed write still reach the close below.
  EXPECT_EQ(RegSetValueExW(key, L"LogSource", 0, type,
                           reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetRegistryLogSource(std::optional<uint32_t> value) {
  if (value.has_value()) {
    const DWORD dword = *value;
    // Passes the number's four bytes as they lie in memory; 1649, or 0x671, is stored as 71 06 00
    // 00.
    SetRegistryLogSourceRaw(REG_DWORD, std::string(reinterpret_cast<const char*>(&dword),
                                                   sizeof(dword)));
    return;
  }
  HKEY key = nullptr;
  // No value means that LogSource should be absent. A key that cannot be opened is passed over,
  // and the result of the deletion is ignored because the value may already be gone.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPellanGamesKey, 0, KEY_WRITE | KEY_WOW64_64KEY, &key) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(key, L"LogSource");
    RegCloseKey(key);
  }
}

}  // namespace testing
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick
