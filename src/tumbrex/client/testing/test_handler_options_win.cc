// tumbrex/client/testing/test_handler_options_win.cc

#include "tumbrex/client/testing/test_handler_options.h"

#include <cstdio>

#include "mini_sorrelite/base/utf_string_conversions.h"
#include "tumbrex/client/testing/test_handler.h"
#include "tumbrex/util/win/initial_client_data.h"

namespace tumbrex {
namespace test {
namespace {

// The value of `--<name>=<value>` in `argument`, or false.
bool SwitchValue(const std::wstring& argument, const wchar_t* name, std::wstring* value) {
  // The "=" is part of the prefix, so the name url matches "--url=x" but not "--urls=x".
  // "--database=" matches with an empty value.
  const std::wstring prefix = std::wstring(L"--") + name + L"=";
  if (argument.compare(0, prefix.size(), prefix) != 0) return false;
  *value = argument.substr(prefix.size());
  return true;
}

bool ParseInitialClientData(const std::wstring& text, TestHandlerOptions* options) {
  const std::string narrow = base::WideToUtf8(text);
  unsigned int handles[5];
  unsigned long long addresses[3];
  int consumed = 0;
  // %n stores how many characters were read and is not counted in the result, so 8 fields are
  // expected below. A ninth field or a stray letter after the eighth leaves `consumed` short of
  // the text's length, and the text is refused.
  const std::string format = std::string(kInitialClientDataFormat) + "%n";
  if (std::sscanf(narrow.c_str(), format.c_str(), &handles[0], &handles[1], &handles[2],
                  &handles[3], &handles[4], &addresses[0], &addresses[1], &addresses[2],
                  &consumed) != 8 ||
      static_cast<size_t>(consumed) != narrow.size()) {
    return false;
  }
  // The order is fixed: for a text that begins 0x1a4,0x1a8,0x1ac,0x1b0,0x1b4 the crash request is
  // 0x1a4 and the client process is 0x1b4.
  options->crash_request_event = IntToHandle(static_cast<int32_t>(handles[0]));
  options->dump_request_event = IntToHandle(static_cast<int32_t>(handles[1]));
  options->dump_done_event = IntToHandle(static_cast<int32_t>(handles[2]));
  options->pipe_instance = IntToHandle(static_cast<int32_t>(handles[3]));
  options->client_process = IntToHandle(static_cast<int32_t>(handles[4]));
  options->crash_exception_info_address = addresses[0];
  options->non_crash_exception_info_address = addresses[1];
  options->debug_critical_section_address = addresses[2];
  return true;
}

// An unknown name leaves `*failure` as it was.
bool ParseFailure(const std::wstring& mode, TestHandlerFailure* failure) {
  static const struct {
    const wchar_t* name;
    TestHandlerFailure failure;
  } kModes[] = {
      {L"exit-before-ping", TestHandlerFailure::kExitBeforePing},
      {L"short-reply", TestHandlerFailure::kShortReply},
      {L"no-reply", TestHandlerFailure::kNoReply},
      {L"no-dump-done", TestHandlerFailure::kNoDumpDone},
  };
  for (const auto& known : kModes) {
    if (mode == known.name) {
      *failure = known.failure;
      return true;
    }
  }
  return false;
}

}  // namespace

// Starts from default options, so a second call with the same object keeps nothing of the first.
// After a failure `*options` may be partly filled.
bool ParseTestHandlerCommandLine(const std::vector<std::wstring>& arguments,
                                 const std::function<std::wstring(const wchar_t*)>& environment,
                                 TestHandlerOptions* options, std::string* error) {
  *options = TestHandlerOptions();
  options->arguments = arguments;
  // The environment gives the starting values and the switches replace them, the last one winning.
  // An empty "--test-failure=" therefore turns off a mode that the environment sets.
  std::wstring record = environment(kTestHandlerRecordVariable);
  std::wstring failure = environment(kTestHandlerFailureVariable);
  bool has_initial_client_data = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    std::wstring value;
    if (SwitchValue(argument, L"database", &value)) {
      options->database = base::FilePath(value);
    } else if (SwitchValue(argument, L"url", &value)) {
      options->url = base::WideToUtf8(value);
    } else if (SwitchValue(argument, L"annotation", &value)) {
      // The split is at the first '=', so "eq=a=b" gives the key eq and the value a=b.
      const size_t equals = value.find(L'=');
      if (equals == std::wstring::npos) {
        *error = "annotation without '='";
        return false;
      }
      options->annotations.emplace_back(base::WideToUtf8(value.substr(0, equals)),
                                        base::WideToUtf8(value.substr(equals + 1)));
    } else if (SwitchValue(argument, L"attachment", &value)) {
      options->attachments.push_back(base::FilePath(value));
    } else if (SwitchValue(argument, L"initial-client-data", &value)) {
      if (!ParseInitialClientData(value, options)) {
        *error = "bad --initial-client-data";
        return false;
      }
      has_initial_client_data = true;
    } else if (SwitchValue(argument, L"test-record", &value)) {
      record = value;
    } else if (SwitchValue(argument, L"test-failure", &value)) {
      failure = value;
    }
  }
  // Checked after the loop, since the switch may stand anywhere.
  if (!has_initial_client_data) {
    *error = "missing --initial-client-data";
    return false;
  }
  options->record = base::FilePath(record);
  // Checked once the loop has settled which source wins, so an unknown mode in the environment
  // causes no error when a switch replaces it.
  if (!failure.empty() && !ParseFailure(failure, &options->failure)) {
    *error = "unknown --test-failure";
    return false;
  }
  return true;
}

}  // namespace test
}  // namespace tumbrex
