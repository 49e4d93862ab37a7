// escape_string.h: C-style escaping of control characters and quotes.

#ifndef FERRUN_BASE_ESCAPE_STRING_H_
#define FERRUN_BASE_ESCAPE_STRING_H_

#include <string>

namespace ferrun {
namespace base {

// Returns a copy of `text` in which the bytes 7 to 13 become \a \b \t \n \v
// \f \r, and the double quote, the single quote and the backslash are
// preceded by a backslash. Every other byte is copied unchanged.
std::string EscapeString(const std::string& text);

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_ESCAPE_STRING_H_
