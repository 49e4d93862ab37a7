// mini_sorrelite/base/string_printf.h
//
// printf-style formatting into strings, with positional arguments ("%2$s")
// as the C runtime's positional formatter accepts them. Formatting leaves
// errno and the thread's last Windows error as they were.
//
//   std::string text = base::FormatToString("%s (%u)", message.c_str(), code);

#ifndef MINI_SORRELITE_BASE_STRING_PRINTF_H_
#define MINI_SORRELITE_BASE_STRING_PRINTF_H_

#include <cstdarg>
#include <cstddef>
#include <string>

namespace base {

// Formats into `buffer` of `size` bytes. Returns the length of the result
// when it fits. When it does not (or formatting fails) the buffer becomes the
// empty string (unless `size` is 0) and the full length is returned, or -1
// when it cannot be computed.
int FormatIntoBuffer(char* buffer, size_t size, const char* format, va_list arguments);

// Appends the formatted text to `output`. A result longer than 32 MiB, or a
// format that fails, appends nothing.
void AppendFormattedV(std::string* output, const char* format, va_list arguments);

// Returns the formatted text.
std::string FormatToString(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace base

#endif  // MINI_SORRELITE_BASE_STRING_PRINTF_H_
