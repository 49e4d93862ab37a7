// mini_sorrelite/base/string_printf_win.cc
//
// Uses the C runtime's positional formatter (_vsprintf_p) and its counting
// form (_vscprintf_p).

#include "mini_sorrelite/base/string_printf.h"

#include <cstdio>
#include <memory>

#include "mini_sorrelite/base/last_error_preserver.h"

namespace base {
namespace {

// Includes the terminating NUL, so results of up to 1023 characters need no heap.
constexpr size_t kStackBufferSize = 1024;
// The largest result length for which a heap buffer is tried (32 MiB with its
// terminating NUL).
constexpr int kMaxHeapResult = 32 * 1024 * 1024 - 1;

}  // namespace

int FormatIntoBuffer(char* buffer, size_t size, const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  // Formatting uses up a va_list. Working on copies leaves `arguments` usable for the counting
  // pass below and for a caller's retry.
  const int result = _vsprintf_p(buffer, size, format, copy);
  va_end(copy);
  if (result >= 0) return result;
  if (size != 0) buffer[0] = '\0';
  va_copy(copy, arguments);
  // Counts the full length without writing. The caller therefore has to compare the result with
  // `size` to tell text that fitted from text that did not.
  const int length = _vscprintf_p(format, copy);
  va_end(copy);
  return length < 0 ? -1 : length;
}

void AppendFormattedV(std::string* output, const char* format, va_list arguments) {
  LastErrorPreserver preserver;
  char stack_buffer[kStackBufferSize];
  int result = FormatIntoBuffer(stack_buffer, sizeof(stack_buffer), format, arguments);
  // A result of 1024 or more is the length needed, and the buffer is then empty.
  if (result >= 0 && result < static_cast<int>(sizeof(stack_buffer))) {
    output->append(stack_buffer, static_cast<size_t>(result));
    return;
  }
  // A negative result or one above the limit ends the loop with `output` unchanged.
  while (result >= 0 && result <= kMaxHeapResult) {
    const size_t size = static_cast<size_t>(result) + 1;
    std::unique_ptr<char[]> heap_buffer(new char[size]());
    const int previous = result;
    result = FormatIntoBuffer(heap_buffer.get(), size, format, arguments);
    // The text fitted if it is no longer than the length the buffer was sized for. A longer result
    // means another round with a larger buffer.
    if (result >= 0 && result <= previous) {
      output->append(heap_buffer.get(), static_cast<size_t>(result));
      return;
    }
  }
}

std::string FormatToString(const char* format, ...) {
  std::string result;
  va_list arguments;
  va_start(arguments, format);
  AppendFormattedV(&result, format, arguments);
  va_end(arguments);
  return result;
}

}  // namespace base
