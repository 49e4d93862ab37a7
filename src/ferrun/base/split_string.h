// split_string.h: splitting a text at any of a set of delimiter characters.

#ifndef FERRUN_BASE_SPLIT_STRING_H_
#define FERRUN_BASE_SPLIT_STRING_H_

#include <string>
#include <vector>

namespace ferrun {
namespace base {

// Returns the maximal runs of `text` that contain none of the characters of
// `delimiters`, in order. Empty pieces never appear.
std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters);

}  // namespace base
}  // namespace ferrun

#endif  // FERRUN_BASE_SPLIT_STRING_H_
