// mini_sorrelite/base/file_path.cc

#include "mini_sorrelite/base/file_path.h"

#include "mini_sorrelite/base/utf_string_conversions.h"

namespace base {
namespace {

// Computes path parts purely on the text, treating a leading drive letter as a two-character
// prefix that shifts where the root separator stands. The constructor and Append cut incoming text
// at its first NUL, so path_ never holds one. Append, DirName and BaseName edit a copy that
// StripTrailingSeparators trims first, and later index checks rely on that trim. LastExtension
// reads the result of BaseName, and RemoveLastExtension cuts by the length LastExtension returns.
constexpr size_t kNoDriveLetter = std::wstring::npos;

std::wstring CutAtNul(const std::wstring& text) {
  const size_t nul = text.find(L'\0');
  return nul == std::wstring::npos ? text : text.substr(0, nul);
}

bool IsAsciiLetter(wchar_t character) {
  return (character >= L'A' && character <= L'Z') || (character >= L'a' && character <= L'z');
}

wchar_t ToAsciiLower(wchar_t character) {
  return character >= L'A' && character <= L'Z' ? character - L'A' + L'a' : character;
}

// Index of the colon of a leading drive letter, or kNoDriveLetter.
size_t FindDriveLetter(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':' && IsAsciiLetter(path[0])) return 1;
  return kNoDriveLetter;
}

size_t FindLastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

}  // namespace

FilePath::FilePath(const std::wstring& path) : path_(CutAtNul(path)) {}

bool FilePath::IsSeparator(wchar_t character) { return character == L'\\' || character == L'/'; }

bool FilePath::operator==(const FilePath& other) const {
  if (FindDriveLetter(path_) != kNoDriveLetter && FindDriveLetter(other.path_) != kNoDriveLetter) {
    // Both texts have at least two characters here, so comparing from index 2 cannot throw; "C:"
    // against "c:" compares two empty rests.
    return ToAsciiLower(path_[0]) == ToAsciiLower(other.path_[0]) &&
           path_.compare(2, std::wstring::npos, other.path_, 2, std::wstring::npos) == 0;
  }
  return path_ == other.path_;
}

FilePath FilePath::Append(const std::wstring& component) const {
  const std::wstring appended = CutAtNul(component);
  // "." is replaced even by an empty component, so the result can be the empty path.
  if (path_ == L".") return FilePath(appended);

  FilePath result(*this);
  result.StripTrailingSeparators();
  std::wstring& text = result.path_;
  // "C:" plus "x" must give "C:x"; a separator here would turn a drive-relative path into one at
  // the drive's root.
  const bool is_bare_drive = text.size() == 2 && FindDriveLetter(text) != kNoDriveLetter;
  if (!appended.empty() && !text.empty() && !IsSeparator(text.back()) && !is_bare_drive) {
    text.push_back(kSeparator);
  }
  text.append(appended);
  return result;
}

FilePath FilePath::Append(const FilePath& component) const { return Append(component.value()); }

FilePath FilePath::DirName() const {
  FilePath result(*this);
  result.StripTrailingSeparators();
  std::wstring& text = result.path_;

  const bool has_drive = FindDriveLetter(text) != kNoDriveLetter;
  const size_t root = has_drive ? 2 : 0;  // Where a root separator stands.
  const size_t last_separator = FindLastSeparator(text);
  if (last_separator == std::wstring::npos) {
    text.resize(has_drive ? 2 : 0);
  } else if (last_separator == root) {
    // Keeps the root separator: "C:\a" has root 2 and its last separator at 2, so three characters
    // stay.
    text.resize(root + 1);
  } else if (last_separator == root + 1 && IsSeparator(text[root])) {
    // Keeps a double-separator root: in "\\a" the last separator is at 1 and two characters stay.
    text.resize(root + 2);
  } else {
    text.resize(last_separator);
  }
  // A run of separators before the last component leaves some behind: "a//b" is cut to "a/" and
  // ends as "a".
  result.StripTrailingSeparators();
  if (text.empty()) text = L".";
  return result;
}

FilePath FilePath::BaseName() const {
  FilePath result(*this);
  result.StripTrailingSeparators();
  std::wstring& text = result.path_;
  if (FindDriveLetter(text) != kNoDriveLetter) text.erase(0, 2);
  const size_t last_separator = FindLastSeparator(text);
  // After the strip, a separator can end the text only as a root, which is kept whole.
  if (last_separator != std::wstring::npos && last_separator + 1 < text.size()) {
    text.erase(0, last_separator + 1);
  }
  return result;
}

std::wstring FilePath::LastExtension() const {
  // Copies the text, because value() refers into a temporary that dies with this statement.
  const std::wstring name = BaseName().value();
  if (name.empty() || name == L"." || name == L"..") return std::wstring();
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

FilePath FilePath::RemoveLastExtension() const {
  const std::wstring extension = LastExtension();
  // Without an extension the path comes back untouched, trailing separators included.
  if (extension.empty()) return *this;
  FilePath result(*this);
  result.StripTrailingSeparators();
  // The stripped text ends with the extension: "a\b.txt" has 7 characters, less 4 leaves "a\b".
  result.path_.resize(result.path_.size() - extension.size());
  return result;
}

void FilePath::StripTrailingSeparators() {
  // Shortest length the loop may leave: one character, or three so that "C:\" survives.
  const size_t start = FindDriveLetter(path_) == kNoDriveLetter ? 1 : 3;
  // A pair of separators at [start - 1, start] that ends the path is a
  // double-separator root and stays, unless a separator behind it went.
  size_t last_stripped = std::wstring::npos;
  for (size_t pos = path_.size(); pos > start && IsSeparator(path_[pos - 1]); --pos) {
    // For "///" start is 1: cutting at pos 3 sets last_stripped to start + 2, so pos 2 is cut too
    // and "/" remains. For "a/" the character before the pair position is no separator, so the
    // slash goes.
    if (pos != start + 1 || last_stripped == start + 2 || !IsSeparator(path_[start - 1])) {
      path_.resize(pos - 1);
      last_stripped = pos;
    }
  }
}

std::ostream& operator<<(std::ostream& out, const FilePath& path) {
  return out << WideToUtf8(path.value());
}

}  // namespace base
