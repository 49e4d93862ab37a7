// pellan/games/tarnwick/crash_report/crash_handler_impl_win.cc

#include "pellan/games/tarnwick/crash_report/crash_handler_impl.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "mini_sorrelite/base/logging.h"
#include "pellan/games/tarnwick/crash_report/text_conversions.h"
#include "tumbrex/client/annotation_list.h"
#include "tumbrex/client/tumbrex_info.h"

#ifndef FAULTCATCH_CRASH_UPLOAD_HOST
#error "FAULTCATCH_CRASH_UPLOAD_HOST names the crash-report collection host"
#endif

namespace crash_reporter {
namespace {

// The annotation that holds stack-trace text, found by the handler program
// through the process's annotation list.
tumbrex::StringAnnotation<kExceptionInfoSize> g_exception_info("exception_info");

// Adjacent string literals are joined at compile time, so the macro must expand to a quoted string
// holding the host alone, without scheme or path. StartHandlerWithHandlerPath passes the result to
// the handler as its upload address.
constexpr char kUploadUrl[] = "https://" FAULTCATCH_CRASH_UPLOAD_HOST "/cr/report";

}  // namespace

std::unique_ptr<CrashHandler> CrashHandler::Create(std::wstring_view data_directory,
                                                   std::string_view version,
                                                   std::string_view product_id,
                                                   const AnnotationMap& annotations,
                                                   std::vector<std::wstring> attachments) {
  // The path stays empty when there is no data directory. Otherwise it is the Tumbrex
  // subdirectory, which is only named here; nothing is created on disk until InitDatabase runs
  // with `create` set.
  base::FilePath database_path;
  if (!data_directory.empty()) {
    database_path = base::FilePath(std::wstring(data_directory)).Append(L"Tumbrex");
  }
  return std::make_unique<CrashHandlerImpl>(database_path, version.empty() ? "debug" : version,
                                            product_id, annotations, std::move(attachments));
}

// Finds the directory of the module that contains this very function, so a DLL gets its own
// location and not that of the executable that loaded it. StartHandler looks for the handler
// program there.
base::FilePath GetDllPath() {
  HMODULE module = nullptr;
  // FROM_ADDRESS makes the call read its second argument as an address inside the module, hence
  // the cast of a function pointer to a string type. UNCHANGED_REFCOUNT takes no reference, so
  // there is no matching FreeLibrary.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&GetDllPath), &module)) {
    PLOG(ERROR) << "Failed to get module handle for crash reporting DLL";
    return base::FilePath().DirName();
  }
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(module, path, ARRAYSIZE(path));
  // On truncation GetModuleFileNameW returns the buffer size, not zero. With 261 elements, a
  // length of 260 is still accepted and 261 counts as failure, so a cut-off path is never used.
  if (length == 0 || length >= ARRAYSIZE(path)) {
    PLOG(ERROR) << "Failed to get module file name for crash reporting DLL";
    return base::FilePath().DirName();
  }
  return base::FilePath(std::wstring(path, length)).DirName();
}

CrashHandlerImpl::CrashHandlerImpl(const base::FilePath& database_path, std::string_view version,
                                   std::string_view product_id, const AnnotationMap& annotations,
                                   std::vector<std::wstring> attachments)
    : database_path_(database_path),
      annotations_(annotations),
      attachments_(std::move(attachments)) {
  // Written after the map has been copied, so these two entries replace any "ver" or "prod" the
  // caller supplied. The caller's own map is unchanged.
  annotations_["ver"] = std::string(version);
  annotations_["prod"] = std::string(product_id);
}

// The members go in reverse order: attachments, annotations, database, the
// client (which removes its vectored handler), the database path.
CrashHandlerImpl::~CrashHandlerImpl() = default;

bool CrashHandlerImpl::StartHandler() {
  return StartHandlerWithHandlerPath(GetDllPath().Append(kHandlerProgramName));
}

// Opens the database, turns uploads on and then starts the handler process with the annotations
// and attachments given to the constructor. Values set later through UpdateAnnotation go to a
// separate dictionary and are not part of this map.
bool CrashHandlerImpl::StartHandlerWithHandlerPath(const base::FilePath& handler_path) {
  // The probe only decides whether a missing file is logged; the start is attempted either way and
  // its result is what the caller gets. OPEN_EXISTING keeps the probe from creating the file, and
  // the wide sharing flags let it succeed beside other users of the file.
  HANDLE probe = CreateFileW(handler_path.value().c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    LOG(ERROR) << "Can't find crash handler " << WideToUtf8OrFailed(handler_path.value());
  } else {
    CloseHandle(probe);
  }

  // The database must be open before its settings can be read, and the && style short cut here
  // keeps `database_` from being dereferenced while it is null. Without settings no handler is
  // started.
  tumbrex::Settings* settings = InitDatabase(true) ? database_->GetSettings() : nullptr;
  if (settings == nullptr) {
    LOG(ERROR) << "Could not open tumbrex settings";
    return false;
  }
  settings->SetUploadsEnabled(true);

  const std::map<std::string, std::string> sorted(annotations_.begin(), annotations_.end());
  std::vector<base::FilePath> attachments;
  for (const std::wstring& attachment : attachments_) attachments.emplace_back(attachment);
  const bool started = client_.StartHandler(handler_path, database_path_, kUploadUrl, sorted,
                                            {"--no-rate-limit"}, attachments);
  if (!started) LOG(ERROR) << "Failed to start crash handler process.";
  return started;
}

// Connects the client to a handler that is already running. Neither the database nor the stored
// annotations and attachments are used on this path.
bool CrashHandlerImpl::AttachExistingHandler(std::wstring_view pipe_name) {
  LOG(INFO) << "AttachExistingHandler is called. Pipe name: " << WideToUtf8OrFailed(pipe_name);
  const bool attached = client_.AttachToHandlerPipe(std::wstring(pipe_name));
  if (!attached) LOG(ERROR) << "Failed attaching to existing crash handler.";
  return attached;
}

// Stores the pair in `simple_annotations_` and leaves `annotations_` alone; GetAnnotations merges
// the two. TumbrexInfo is given the address of the member dictionary, so repeated calls hand over
// the same pointer.
void CrashHandlerImpl::UpdateAnnotation(std::string_view key, std::string_view value) {
  const std::string owned_key(key);
  const std::string owned_value(value);
  simple_annotations_.SetKeyValue(owned_key, owned_value);
  tumbrex::TumbrexInfo::GetTumbrexInfo()->set_simple_annotations(&simple_annotations_);
}

void CrashHandlerImpl::UpdateStackTraces(std::string_view text) {
  tumbrex::AnnotationList::Get();
  // The text ends at its first null character, or at its full size if it has none, and is then cut
  // to the annotation's capacity. For example, "ab\0cd" gives a length of 2.
  const size_t length = std::min(text.substr(0, text.find('\0')).size(), kExceptionInfoSize);
  char* buffer = g_exception_info.buffer();
  std::memcpy(buffer, text.data(), length);
  // Clears the rest of the buffer so that a short text leaves no tail of a longer earlier one
  // behind. A text that fills the buffer gets no terminator; its extent is carried by SetSize.
  std::memset(buffer + length, 0, kExceptionInfoSize - length);
  g_exception_info.SetSize(static_cast<uint32_t>(length));
}

std::wstring CrashHandlerImpl::GetIpcPipeName() { return client_.GetHandlerPipeName(); }

// Opens the database without creating it, so asking for the ID does not make a new database. Each
// failure, whether in opening or in reading the ID, gives the empty string.
std::string CrashHandlerImpl::GetClientId() {
  tumbrex::Settings* settings = InitDatabase(false) ? database_->GetSettings() : nullptr;
  tumbrex::UUID client_id;
  if (settings == nullptr || !settings->GetClientID(&client_id)) {
    LOG(ERROR) << "Can't get client ID";
    return "";
  }
  return client_id.ToString();
}

bool CrashHandlerImpl::AddMemoryRange(const char* base, size_t size) {
  // Fetched before the bag is touched, so a failure here leaves the set of ranges as it was.
  tumbrex::TumbrexInfo* info = tumbrex::TumbrexInfo::GetTumbrexInfo();
  if (info == nullptr) {
    LOG(ERROR) << "Failed to add memory region to crash reporter: could not retrieve tumbrex "
                  "info.";
    return false;
  }
  if (!memory_ranges_.Insert(reinterpret_cast<uintptr_t>(base), size)) {
    LOG(ERROR) << "Failed to insert memory region, bag is likely full.";
    return false;
  }
  info->set_extra_memory_ranges(&memory_ranges_);
  return true;
}

bool CrashHandlerImpl::RemoveMemoryRange(const char* base, size_t size) {
  tumbrex::TumbrexInfo* info = tumbrex::TumbrexInfo::GetTumbrexInfo();
  if (info == nullptr) {
    LOG(ERROR) << "Failed to remove memory region from crash reporter: could not retrieve "
                  "tumbrex info.";
    return false;
  }
  // The bag is searched by base and size together; when it reports no match, the function fails
  // without setting the pointer again.
  if (!memory_ranges_.Remove(reinterpret_cast<uintptr_t>(base), size)) {
    LOG(ERROR) << "Failed to remove memory region, range not found.";
    return false;
  }
  info->set_extra_memory_ranges(&memory_ranges_);
  return true;
}

// Starts from a copy of the constructor's annotations and lays the active dictionary entries over
// it, so the dictionary wins on equal keys. After UpdateAnnotation("ver", "2") the result holds
// "2" for "ver", while `annotations_` keeps its first value.
AnnotationMap CrashHandlerImpl::GetAnnotations() {
  AnnotationMap result = annotations_;
  for (size_t i = 0; i < tumbrex::SimpleStringDictionary::kNumEntries; ++i) {
    const tumbrex::SimpleStringDictionary::Entry& entry = simple_annotations_.entry(i);
    if (!entry.is_active()) continue;
    // Keys and values sit in fixed-size arrays. strnlen stops at the array's end, so an entry
    // without a terminator is still read within bounds.
    result[std::string(entry.key, strnlen(entry.key, sizeof(entry.key)))] =
        std::string(entry.value, strnlen(entry.value, sizeof(entry.value)));
  }
  return result;
}

absl::StatusOr<DatabaseStats> CrashHandlerImpl::DumpStatus() {
  // The result can be ignored: a failed open leaves `database_` null, and ReadDatabaseStats turns
  // null into a FAILED_PRECONDITION status.
  InitDatabase(false);
  return ReadDatabaseStats(database_.get());
}

bool CrashHandlerImpl::RegisterWerModule(std::wstring dll_path) {
  return tumbrex::TumbrexClient::RegisterWerModule(dll_path);
}

// The pointer refers to a member, so this object keeps ownership and must outlive its use. Entries
// written through it show up in GetAnnotations, which reads the same dictionary.
tumbrex::SimpleStringDictionary* CrashHandlerImpl::GetSimpleAnnotations() {
  return &simple_annotations_;
}

bool CrashHandlerImpl::InitDatabase(bool create) {
  // Once open, the database is kept and `create` no longer matters. GetClientId and DumpStatus
  // therefore reuse what StartHandlerWithHandlerPath opened.
  if (database_ != nullptr) return true;
  LOG(INFO) << "Initializing crash reporting DB at \"" << WideToUtf8OrFailed(database_path_.value())
            << "\".";
  database_ = create ? tumbrex::CrashReportDatabase::Initialize(database_path_)
                     : tumbrex::CrashReportDatabase::InitializeWithoutCreating(database_path_);
  if (database_ == nullptr) {
    LOG(ERROR) << "Could not initialize crash reporting DB, create=" << (create ? 1 : 0);
    return false;
  }
  return true;
}

}  // namespace crash_reporter
