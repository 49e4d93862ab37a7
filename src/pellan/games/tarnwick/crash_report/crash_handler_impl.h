// pellan/games/tarnwick/crash_report/crash_handler_impl.h
//
// `crash_reporter::CrashHandlerImpl`, the one implementation of
// crash_reporter::CrashHandler (crash_handler.h). Created through
// CrashHandler::Create; declared here for tests of the object itself.

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_CRASH_HANDLER_IMPL_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_CRASH_HANDLER_IMPL_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pellan/games/tarnwick/crash_report/crash_handler.h"
#include "tumbrex/client/crash_report_database.h"
#include "tumbrex/client/simple_address_range_bag.h"
#include "tumbrex/client/simple_string_dictionary.h"
#include "tumbrex/client/tumbrex_client.h"

namespace crash_reporter {

class CrashHandlerImpl : public CrashHandler {
 public:
  // `database_path` may be empty (no database then).
  CrashHandlerImpl(const base::FilePath& database_path, std::string_view version,
                   std::string_view product_id, const AnnotationMap& annotations,
                   std::vector<std::wstring> attachments);
  CrashHandlerImpl(const CrashHandlerImpl&) = delete;
  CrashHandlerImpl& operator=(const CrashHandlerImpl&) = delete;
  ~CrashHandlerImpl() override;

  bool StartHandler() override;
  bool StartHandlerWithHandlerPath(const base::FilePath& handler_path) override;
  bool AttachExistingHandler(std::wstring_view pipe_name) override;
  void UpdateAnnotation(std::string_view key, std::string_view value) override;
  void UpdateStackTraces(std::string_view text) override;
  std::wstring GetIpcPipeName() override;
  std::string GetClientId() override;
  bool AddMemoryRange(const char* base, size_t size) override;
  bool RemoveMemoryRange(const char* base, size_t size) override;
  AnnotationMap GetAnnotations() override;
  absl::StatusOr<DatabaseStats> DumpStatus() override;
  bool RegisterWerModule(std::wstring dll_path) override;
  tumbrex::SimpleStringDictionary* GetSimpleAnnotations() override;

 private:
  // Opens the database once (creating what is missing with `create`); true
  // when it is open. A failed open is retried by the next call.
  bool InitDatabase(bool create);

  base::FilePath database_path_;
  tumbrex::TumbrexClient client_;
  std::unique_ptr<tumbrex::CrashReportDatabase> database_;
  tumbrex::SimpleAddressRangeBag memory_ranges_;
  AnnotationMap annotations_;
  std::vector<std::wstring> attachments_;
  tumbrex::SimpleStringDictionary simple_annotations_;
};

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_CRASH_HANDLER_IMPL_H_
