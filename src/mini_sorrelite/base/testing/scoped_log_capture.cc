// mini_sorrelite/base/testing/scoped_log_capture.cc

#include "mini_sorrelite/base/testing/scoped_log_capture.h"

#include <atomic>

namespace base {
namespace testing {
namespace {

// A log handler is a plain function without a context argument, so it finds the capture here.
// Atomic because lines can come from other threads.
std::atomic<ScopedLogCapture*> g_active{nullptr};

}  // namespace

ScopedLogCapture::ScopedLogCapture() : previous_(logging::GetLogHandler()) {
  // Set before the handler is installed, so that the first line already finds its capture.
  g_active.store(this);
  logging::SetLogHandler(&ScopedLogCapture::Handle);
}

ScopedLogCapture::~ScopedLogCapture() {
  logging::SetLogHandler(previous_);
  g_active.store(nullptr);
}

std::vector<CapturedLogLine> ScopedLogCapture::Lines() const {
  // The caller gets a copy made under the lock, so other threads may keep logging while it is
  // read.
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::string> ScopedLogCapture::Messages() const {
  std::vector<std::string> messages;
  for (const CapturedLogLine& line : Lines()) messages.push_back(line.message);
  return messages;
}

bool ScopedLogCapture::Handle(logging::LogSeverity severity, const char* file, int line,
                              size_t message_start, const std::string& text) {
  ScopedLogCapture* capture = g_active.load();
  // Returning false leaves the line to the normal destinations.
  if (capture == nullptr) return false;
  std::string message = text.substr(message_start);
  if (!message.empty() && message.back() == '\n') message.pop_back();
  std::lock_guard<std::mutex> lock(capture->mutex_);
  capture->lines_.push_back(CapturedLogLine{severity, line, text, std::move(message)});
  // Reports the line as consumed, which keeps a FATAL message from reaching the breakpoint.
  return true;
}

}  // namespace testing
}  // namespace base
