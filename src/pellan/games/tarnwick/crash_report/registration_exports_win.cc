// pellan/games/tarnwick/crash_report/registration_exports_win.cc
//
// The exports that create the crash handler object and start or attach to
// the handler program, and redirect_stderr.

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "faultcatch.h"
#include "mini_sorrelite/base/logging.h"
#include "pellan/games/tarnwick/crash_report/crash_handler_slot.h"
#include "pellan/games/tarnwick/crash_report/data_directory.h"
#include "pellan/games/tarnwick/crash_report/export_guard.h"
#include "pellan/games/tarnwick/crash_report/text_conversions.h"

namespace {

using crash_reporter::CrashHandler;
using crash_reporter::WideToUtf8Optional;

constexpr wchar_t kFixedProductId[] = L"Tarnwick";

// Keeps a null pointer away from the wstring_view constructor, which would read through it to find
// the length.
std::wstring_view WideOrEmpty(const wchar_t* text) { return text == nullptr ? L"" : text; }
std::string_view NarrowOrEmpty(const char* text) { return text == nullptr ? "" : text; }

// A narrow argument as UTF-16; empty when it is not valid UTF-8.
std::wstring ToWide(const char* text) {
  return crash_reporter::Utf8ToWideOptional(NarrowOrEmpty(text)).value_or(L"");
}

// A wide argument as UTF-8 for a log line; empty when it does not convert.
std::string ToUtf8(std::wstring_view text) { return WideToUtf8Optional(text).value_or(""); }

// The crash handler of the narrow registrations: product id "Tarnwick", no
// annotations, no attachments; logs `what` and the three fields first.
CrashHandler& InitForFixedProductId(const char* what, const char* product, const char* version) {
  const std::wstring wide_product = ToWide(product);
  const std::wstring wide_version = ToWide(version);
  LOG(INFO) << what << "product=" << ToUtf8(wide_product) << " version=" << ToUtf8(wide_version)
            << " product_id=" << ToUtf8(kFixedProductId);
  return crash_reporter::InitCrashHandler(wide_product, wide_version, kFixedProductId, {}, {});
}

}  // namespace

// Collects the annotations and attachments first, then creates the handler object with them, and
// starts the handler program last. A bad entry in an array costs only that entry and a warning,
// not the registration.
bool register_crash_handler(const wchar_t* product, const wchar_t* version,
                            const wchar_t* product_id, const wchar_t* handler_path,
                            const wchar_t** keys, const wchar_t** values, uint32_t count,
                            const wchar_t** attachments, uint32_t attachment_count) {
  return crash_reporter::RunExportGuarded("register_crash_handler", [&] {
    crash_reporter::AnnotationMap annotations;
    for (uint32_t i = 0; i < count; ++i) {
      // A null array is treated as if each of its entries were null. With keys null and count 2,
      // two warnings are logged and no annotation is added.
      const std::optional<std::string> key =
          keys == nullptr || keys[i] == nullptr ? std::nullopt : WideToUtf8Optional(keys[i]);
      if (!key) {
        LOG(WARNING) << "Invalid key string.";
        continue;
      }
      // Looked at only after the key has converted, so a pair in which both are bad logs the key
      // warning alone.
      const std::optional<std::string> value = values == nullptr || values[i] == nullptr
                                                   ? std::nullopt
                                                   : WideToUtf8Optional(values[i]);
      if (!value) {
        LOG(WARNING) << "Invalid value string.";
        continue;
      }
      // A repeated key keeps its last valid value: keys "a", "a" with values "1", "2" leave a = 2.
      annotations[*key] = *value;
    }
    std::vector<std::wstring> attachment_list;
    for (uint32_t j = 0; j < attachment_count; ++j) {
      if (attachments == nullptr || attachments[j] == nullptr) {
        LOG(WARNING) << "Invalid attachment string.";
        continue;
      }
      // Attachment paths stay UTF-16, so unlike keys and values they are not converted, and null
      // is the only reason to drop one.
      attachment_list.emplace_back(attachments[j]);
    }

    LOG(INFO) << "register_crash_handler Starting handler for "
              << "product=" << ToUtf8(WideOrEmpty(product))
              << " version=" << ToUtf8(WideOrEmpty(version))
              << " product_id=" << ToUtf8(WideOrEmpty(product_id))
              << " handler_path=" << ToUtf8(WideOrEmpty(handler_path));
    // Runs before the handler path is checked, so a call with a null handler_path gets this far
    // and then returns false without starting anything.
    CrashHandler& handler =
        crash_reporter::InitCrashHandler(WideOrEmpty(product), WideOrEmpty(version),
                                         WideOrEmpty(product_id), annotations,
                                         std::move(attachment_list));
    // Checked here because FilePath is built from the pointer below; the log line above has
    // already shown a null path as empty text.
    if (handler_path == nullptr) {
      LOG(ERROR) << "register_crash_handler: no handler path";
      return false;
    }
    return handler.StartHandlerWithHandlerPath(base::FilePath(handler_path));
  });
}

bool register_crash_handler_with_version(const char* product, const char* version) {
  return crash_reporter::RunExportGuarded("register_crash_handler_with_version", [&] {
    // The callee logs the starting line and creates the handler object, and only then does
    // StartHandler run on it. No handler path is passed, unlike in register_crash_handler.
    return InitForFixedProductId("register_crash_handler_version Starting handler for ", product,
                                 version)
        .StartHandler();
  });
}

bool attach_existing_crash_handler_with_version(const char* pipe_name, const char* product,
                                                const char* version) {
  return crash_reporter::RunExportGuarded("attach_existing_crash_handler_with_version", [&] {
    // Same setup as for a new handler, but it then connects to the named pipe. A null or invalid
    // pipe name is passed on as empty text, and AttachExistingHandler decides the result.
    return InitForFixedProductId("attach_existing_crash_handler_version Attaching handler for ",
                                 product, version)
        .AttachExistingHandler(ToWide(pipe_name));
  });
}

// Needs no crash handler, so it can be called before any registration. It returns false for a file
// name that is null or not valid UTF-8, without logging in this function.
bool redirect_stderr(const char* product, const char* file_name) {
  return crash_reporter::RunExportGuarded("redirect_stderr", [&] {
    if (file_name == nullptr) return false;
    const std::optional<std::wstring> wide_file = crash_reporter::Utf8ToWideOptional(file_name);
    if (!wide_file) return false;
    // "Unknown" takes the place of a product that is not valid UTF-8, so stderr can still be
    // redirected. A bad file name has no such substitute.
    const std::wstring wide_product =
        crash_reporter::Utf8ToWideOptional(NarrowOrEmpty(product)).value_or(L"Unknown");
    const std::wstring directory = crash_reporter::LocalAppDataPath(wide_product);
    // Without this check the path below would start with a backslash and point at the root of the
    // current drive.
    if (directory.empty()) return false;
    const std::wstring path = directory + L"\\" + *wide_file;
    // Append mode keeps what earlier runs wrote to the same file.
    if (_wfreopen(path.c_str(), L"a", stderr) == nullptr) {
      LOG(ERROR) << "redirect_stderr: can't redirect to " << crash_reporter::WideToUtf8OrFailed(path);
      return false;
    }
    return true;
  });
}
