/*
 * Walks the text once, alternating between the next non-delimiter and the next delimiter.
 */
#include "ferrun/base/split_string.h"

namespace ferrun {
namespace base {

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> pieces;
  size_t start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    size_t end = text.find_first_of(delimiters, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    // In "/ferrun//net/" the first piece ends at 7 and the search resumes at 9, skipping both
    // slashes.
    start = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
  }
  return pieces;
}

}  // namespace base
}  // namespace ferrun
