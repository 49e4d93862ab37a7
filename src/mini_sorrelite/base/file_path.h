// mini_sorrelite/base/file_path.h
//
// `base::FilePath` is a plain value holding a wide (UTF-16) path text with
// the Windows rules for separators and drive letters. It never touches the
// file system. Backslash and forward slash are both separators; operations
// that add one always add a backslash.
//
//   base::FilePath db(L"C:\\data\\db");
//   base::FilePath report = db.Append(L"reports").Append(name);
//   base::FilePath dir = report.DirName();   // C:\data\db\reports

#ifndef MINI_SORRELITE_BASE_FILE_PATH_H_
#define MINI_SORRELITE_BASE_FILE_PATH_H_

#include <ostream>
#include <string>

namespace base {

class FilePath {
 public:
  // The separator that operations insert.
  static constexpr wchar_t kSeparator = L'\\';

  // The empty path.
  FilePath() = default;
  // The path `path` up to its first NUL character.
  explicit FilePath(const std::wstring& path);

  FilePath(const FilePath&) = default;
  FilePath& operator=(const FilePath&) = default;
  ~FilePath() = default;

  // Returns true for backslash and forward slash.
  static bool IsSeparator(wchar_t character);

  // The path text; it holds no NUL character.
  const std::wstring& value() const { return path_; }
  bool empty() const { return path_.empty(); }

  // Equal when the texts are equal, except that drive letters at the start
  // of both paths match without regard to ASCII case. No other folding.
  bool operator==(const FilePath& other) const;
  bool operator!=(const FilePath& other) const { return !(*this == other); }

  // Returns this path followed by `component` (up to its first NUL), with one
  // backslash between them where needed. Appending to "." gives `component`
  // alone. The component is not examined for separators or absolute form.
  FilePath Append(const std::wstring& component) const;
  FilePath Append(const FilePath& component) const;

  // The path of the directory holding this path's last component; the root
  // ("\", "C:\", "\\" and the like) is its own directory name, and a path
  // without a directory part gives "." (or the drive, "C:").
  FilePath DirName() const;

  // The last component, without trailing separators or drive letter. A root
  // is its own base name; a bare drive gives the empty path.
  FilePath BaseName() const;

  // The final extension of BaseName() with its dot ("a.tar.gz" gives ".gz"),
  // or empty when there is none. "." and ".." have no extension.
  std::wstring LastExtension() const;

  // This path without LastExtension(), trailing separators removed first.
  FilePath RemoveLastExtension() const;

  // Removes trailing separators in place, keeping a root separator (also
  // after a drive letter) and a pair of leading separators.
  void StripTrailingSeparators();

 private:
  std::wstring path_;
};

// Writes the path converted to UTF-8.
std::ostream& operator<<(std::ostream& out, const FilePath& path);

}  // namespace base

#endif  // MINI_SORRELITE_BASE_FILE_PATH_H_
