// pellan/games/tarnwick/logging/delegate/testing/tallyhost_dll.h
//
// Test access to tallyhost.dll as its callers have it: the DLL loaded with
// LoadLibraryW, each export found by name and typed by its declaration in
// the public header, and the recorder's batches read back as messages.
//
//   TALLYHOST(add_instant_event)(10001);
//   TALLYHOST(start_new_session)();
//   TarnwickRecordBatch batch = LastBatch();

#ifndef PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_TESTING_TALLYHOST_DLL_H_
#define PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_TESTING_TALLYHOST_DLL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logs/proto/wireless/kestrine/pellan/tarnwick/tarnwick_records.pb.h"
#include "tallyhost.h"

namespace tarnwick {
namespace logging {
namespace delegate {
namespace testing {

// The address of the named export of tallyhost.dll (loaded on first use);
// the test fails fatally when the DLL or the export is missing.
void* TallyhostExport(const char* name);

// The export `name` with the type of its declaration in tallyhost.h.
#define TALLYHOST(name)                                         \
  (reinterpret_cast<decltype(&::name)>(                         \
      ::tarnwick::logging::delegate::testing::TallyhostExport(#name)))

// The text `get_last_batch_debug_string` returns.
std::string LastBatchText();
// That text parsed as a batch; empty when there was none.
wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch LastBatch();

// Every batch that the debug transport printed in `stdout_text` (its lines
// of token and cookie are skipped).
std::vector<wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch> PrintedBatches(
    const std::string& stdout_text);

// The texts of the log lines in `stderr_text`, each without the prefix of
// severity, time, thread and place that ends with "] ".
std::vector<std::string> LogLineTexts(const std::string& stderr_text);

// The records of `batch` with event code `code`.
std::vector<wireless_kestrine_pellan_tarnwick::Record> RecordsOf(
    const wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch& batch, int64_t code);

// Event codes of the batch's records, in order.
std::vector<int64_t> CodesOf(const wireless_kestrine_pellan_tarnwick::TarnwickRecordBatch& batch);

// Sets (or, with no `value`, deletes) the REG_DWORD value LogSource of
// HKEY_LOCAL_MACHINE\SOFTWARE\Quenby\Pellan Games in the 64-bit view, the
// value lazy creation reads. `type` and `bytes` give other kinds of value.
void SetRegistryLogSource(std::optional<uint32_t> value);
void SetRegistryLogSourceRaw(unsigned long type, const std::string& bytes);

}  // namespace testing
}  // namespace delegate
}  // namespace logging
}  // namespace tarnwick

#endif  // PELLAN_GAMES_TARNWICK_LOGGING_DELEGATE_TESTING_TALLYHOST_DLL_H_
