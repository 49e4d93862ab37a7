// mini_sorrelite/base/logging_win.cc

#include <windows.h>

#include <intrin.h>

#include <cstdio>

#include "mini_sorrelite/base/internal/log_prefix.h"
#include "mini_sorrelite/base/last_error_preserver.h"
#include "mini_sorrelite/base/logging.h"
#include "mini_sorrelite/base/string_printf.h"
#include "mini_sorrelite/base/utf_string_conversions.h"

namespace logging {
namespace {

// Process-wide and unlocked: set once at handler registration.
uint32_t g_logging_destination = kLogToFile;
// Null means that no handler is installed and lines go straight to the destinations.
LogHandler g_log_handler = nullptr;

// Inserts such as %1 stay as they are, because no arguments are passed. The width mask drops the
// message's own line breaks, so a description fits on one log line.
constexpr DWORD kFormatMessageFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;

}  // namespace

// Replaces the whole destination mask rather than adding to it, and always returns true.
bool SetLogDestinations(const LogSettings& settings) {
  g_logging_destination = settings.logging_dest;
  return true;
}

void SetLogHandler(LogHandler handler) { g_log_handler = handler; }

LogHandler GetLogHandler() { return g_log_handler; }

SystemErrorCode LastSystemError() { return GetLastError(); }

std::string DescribeSystemError(SystemErrorCode error) {
  wchar_t buffer[256];
  DWORD length = FormatMessageW(kFormatMessageFlags, nullptr, error, 0, buffer,
                                static_cast<DWORD>(sizeof(buffer) / sizeof(buffer[0])), nullptr);
  if (length == 0) {
    // GetLastError() here gives the reason FormatMessageW failed, while `error` is the code that
    // was to be described.
    return base::FormatToString("Error %u while retrieving error %u",
                                static_cast<unsigned>(GetLastError()), error);
  }
  // Turns "Not found. " into "Not found. (2)" instead of leaving two spaces before the code.
  // `length` is at least 1 here, so the index is valid.
  if (buffer[length - 1] == L' ') --length;
  return base::FormatToString("%s (%u)",
                              base::WideToUtf8(std::wstring_view(buffer, length)).c_str(), error);
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {
  Init();
}

// Takes ownership of `condition`, which must come from new. Its text follows the prefix and so
// counts as part of the message.
LogMessage::LogMessage(const char* file, int line, std::string* condition)
    : file_(file), line_(line), severity_(LOG_FATAL) {
  Init();
  stream_ << "Check failed: " << *condition << ". ";
  delete condition;
}

void LogMessage::Init() {
  base::LastErrorPreserver preserver;
  SYSTEMTIME now;
  GetLocalTime(&now);
  internal::LogPrefix prefix;
  prefix.process_id = GetCurrentProcessId();
  prefix.thread_id = GetCurrentThreadId();
  prefix.year = now.wYear;
  prefix.month = now.wMonth;
  prefix.day = now.wDay;
  prefix.hour = now.wHour;
  prefix.minute = now.wMinute;
  prefix.second = now.wSecond;
  prefix.millisecond = now.wMilliseconds;
  prefix.severity = severity_;
  prefix.file = file_;
  prefix.line = line_;
  stream_ << internal::FormatLogPrefix(prefix);
  // The prefix length is the offset at which handlers split the message from the line.
  message_start_ = static_cast<size_t>(stream_.tellp());
}

// Emits the line: the handler comes first, then each destination whose bit is set, then the
// breakpoint for LOG_FATAL.
LogMessage::~LogMessage() {
  base::LastErrorPreserver preserver;
  stream_ << '\n';
  const std::string text = stream_.str();

  // A handler that returns true consumes the line, which also skips the breakpoint, so a FATAL
  // message then returns to its caller.
  if (g_log_handler != nullptr && g_log_handler(severity_, file_, line_, message_start_, text)) {
    return;
  }
  if (g_logging_destination & kLogToStandardError) {
    fwrite(text.data(), 1, text.size(), stderr);
    // Flushing matters for FATAL, since the breakpoint below can end the process.
    fflush(stderr);
  }
  if (g_logging_destination & kLogToDebugger) {
    OutputDebugStringW(base::Utf8ToWide(text).c_str());
  }
  if (severity_ == LOG_FATAL) __debugbreak();
}

Win32ErrorLogMessage::Win32ErrorLogMessage(const char* file, int line, LogSeverity severity,
                                           SystemErrorCode error)
    : LogMessage(file, line, severity), error_(error) {}

// Runs before the base destructor, so the error text lands behind everything streamed and ahead of
// the line feed.
Win32ErrorLogMessage::~Win32ErrorLogMessage() {
  base::LastErrorPreserver preserver;
  stream() << ": " << DescribeSystemError(error_);
}

}  // namespace logging
