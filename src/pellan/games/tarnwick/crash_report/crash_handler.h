// pellan/games/tarnwick/crash_report/crash_handler.h
//
// `crash_reporter::CrashHandler` is the single object behind the exported
// functions of Faultcatch.dll. It owns the crash client with which it starts
// or attaches to the handler program, the crash-report database (opened on
// demand), the annotations handed to the handler program at start, and the
// two fixed-size containers that the handler program reads out of the
// process at crash time: the simple-annotation dictionary and the bag of
// extra memory ranges. It also fills the process-wide text annotation
// "exception_info" with stack-trace text.
//
//   std::unique_ptr<crash_reporter::CrashHandler> handler =
//       crash_reporter::CrashHandler::Create(data_dir, "1.2", "Tarnwick", {}, {});
//   if (!handler->StartHandler()) ...
//   handler->UpdateAnnotation("channel", "beta");
//
// The object takes no lock: callers serialize every call except the start
// and attach operations (the exports hold their mutex). Failures are logged
// once at ERROR and reported through the result; nothing throws.

#ifndef PELLAN_GAMES_TARNWICK_CRASH_REPORT_CRASH_HANDLER_H_
#define PELLAN_GAMES_TARNWICK_CRASH_REPORT_CRASH_HANDLER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"
#include "mini_sorrelite/base/file_path.h"
#include "pellan/games/tarnwick/crash_report/annotation_map.h"
#include "pellan/games/tarnwick/crash_report/database_status.h"
#include "tumbrex/client/simple_string_dictionary.h"

namespace crash_reporter {

// The name of the handler program beside the DLL.
inline constexpr wchar_t kHandlerProgramName[] = L"tumbrex_handler.exe";
// The size of the "exception_info" annotation's value buffer.
inline constexpr size_t kExceptionInfoSize = 16384;

class CrashHandler {
 public:
  // The handler object for the data directory `data_directory` (the database
  // lives in its "Tumbrex" subdirectory; none when it is empty). The
  // annotations are `annotations` plus "ver" = `version` ("debug" when
  // empty) and "prod" = `product_id`, which replace caller annotations of
  // those names. `attachments` are files the handler program attaches to
  // every report.
  static std::unique_ptr<CrashHandler> Create(std::wstring_view data_directory,
                                              std::string_view version,
                                              std::string_view product_id,
                                              const AnnotationMap& annotations,
                                              std::vector<std::wstring> attachments);

  // Neither stops the handler program nor removes the crash filters.
  virtual ~CrashHandler() = default;

  // StartHandlerWithHandlerPath with tumbrex_handler.exe in the DLL's
  // directory.
  virtual bool StartHandler() = 0;
  // Opens (creating) the database and turns uploads on in its settings, then
  // starts the handler program at `handler_path` with the database, the
  // upload address, the annotations sorted by key, "--no-rate-limit" and the
  // attachments, and waits until it answers. False when the database or its
  // settings cannot be opened (nothing is started then) or the start fails.
  virtual bool StartHandlerWithHandlerPath(const base::FilePath& handler_path) = 0;
  // Registers with the handler program serving `pipe_name`. No database is
  // opened and no annotation is sent.
  virtual bool AttachExistingHandler(std::wstring_view pipe_name) = 0;

  // Sets `key` to `value` (an empty value stays, as empty) in the simple
  // annotations and publishes them to the handler program.
  virtual void UpdateAnnotation(std::string_view key, std::string_view value) = 0;
  // Replaces the text of "exception_info" with `text` up to its first NUL,
  // cut to 16384 bytes, and publishes the annotation.
  virtual void UpdateStackTraces(std::string_view text) = 0;

  // The handler program's pipe; empty before any start or attach.
  virtual std::wstring GetIpcPipeName() = 0;
  // The client identifier of the database's settings in its text form; empty
  // (after the ERROR "Can't get client ID") when it cannot be read.
  virtual std::string GetClientId() = 0;

  // Adds or removes one extra memory range for dumps; `base` is never
  // dereferenced. False when the bag is full or holds no such range.
  virtual bool AddMemoryRange(const char* base, size_t size) = 0;
  virtual bool RemoveMemoryRange(const char* base, size_t size) = 0;

  // The registration's annotations with the simple annotations over them.
  virtual AnnotationMap GetAnnotations() = 0;
  // Lists the database's reports in the log and counts them; the database
  // is opened without creating it.
  virtual absl::StatusOr<DatabaseStats> DumpStatus() = 0;
  // Registers `dll_path` as the WER runtime-exception module.
  virtual bool RegisterWerModule(std::wstring dll_path) = 0;
  virtual tumbrex::SimpleStringDictionary* GetSimpleAnnotations() = 0;
};

// The directory of the DLL (or program) that holds this code; the directory
// part of an empty path, after an ERROR line, when it cannot be found.
base::FilePath GetDllPath();

}  // namespace crash_reporter

#endif  // PELLAN_GAMES_TARNWICK_CRASH_REPORT_CRASH_HANDLER_H_
