/*
 * Runs tables of literal paths through FilePath and compares the resulting text exactly, so a
 * changed separator style or a lost root shows up as a failure. The tables concentrate on the
 * boundaries: empty text, bare drives, single and double roots, and mixed slashes. Separate tests
 * cover embedded NULs, drive-letter equality and UTF-8 output. Each case builds its own FilePath
 * objects, so rows do not depend on one another.
 */
#include "mini_sorrelite/base/file_path.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

struct UnaryCase {
  const wchar_t* input;
  const wchar_t* expected;
};

// Used for failure messages alone. Each wide character is converted to one char, which keeps the
// text intact for the ASCII inputs of the tables.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(FilePathTest, DirName) {
  // Trailing separators go before the parent is taken, so "a\b\" gives "a" and not "a\b". Roots
  // map to themselves, which means a loop climbing with DirName has to stop when the path no
  // longer changes.
  const UnaryCase cases[] = {
      {L"C:\\a\\b", L"C:\\a"},
      {L"C:\\a", L"C:\\"},
      {L"C:a", L"C:"},
      {L"a", L"."},
      {L"", L"."},
      {L"a\\b\\", L"a"},
      {L"\\", L"\\"},
      {L"C:\\", L"C:\\"},
      {L"C:/", L"C:/"},
      {L"\\\\a", L"\\\\"},
      {L"C:\\\\a", L"C:\\\\"},
      {L"/a/b//", L"/a"},
      {L"a/b\\c", L"a/b"},
      {L"\\a", L"\\"},
      {L"C:", L"C:"},
      {L"1:\\a", L"1:"},  // Not a drive letter: "1:" is a directory name.
  };
  for (const UnaryCase& c : cases) {
    EXPECT_EQ(FilePath(c.input).DirName().value(), c.expected) << Narrow(c.input);
  }
}

TEST(FilePathTest, BaseName) {
  // The drive is dropped even from a root, so "C:\" and "\" both give "\".
  const UnaryCase cases[] = {
      {L"C:\\a\\b.dmp", L"b.dmp"},
      {L"a\\b\\", L"b"},
      {L"C:", L""},
      {L"\\", L"\\"},
      {L"C:\\", L"\\"},
      {L"a/b", L"b"},
      {L"name", L"name"},
      {L"", L""},
      {L"C:name", L"name"},
  };
  for (const UnaryCase& c : cases) {
    EXPECT_EQ(FilePath(c.input).BaseName().value(), c.expected) << Narrow(c.input);
  }
}

TEST(FilePathTest, StripTrailingSeparators) {
  // Exactly two separators at the root stay as a pair, while three collapse to one, with or
  // without a drive.
  const UnaryCase cases[] = {
      {L"C:\\a\\", L"C:\\a"},
      {L"a\\\\\\", L"a"},
      {L"\\", L"\\"},
      {L"C:\\", L"C:\\"},
      {L"\\\\", L"\\\\"},
      {L"///", L"/"},
      {L"C:\\\\", L"C:\\\\"},
      {L"C:\\\\\\", L"C:\\"},
      {L"\\\\a\\", L"\\\\a"},
      {L"a", L"a"},
      {L"", L""},
  };
  for (const UnaryCase& c : cases) {
    // A named object is needed because the method changes the path in place and returns nothing.
    FilePath path(c.input);
    path.StripTrailingSeparators();
    EXPECT_EQ(path.value(), c.expected) << Narrow(c.input);
  }
}

TEST(FilePathTest, Extensions) {
  struct Case {
    const wchar_t* input;
    const wchar_t* extension;
    const wchar_t* without_extension;
  };
  const Case cases[] = {
      {L"a.tar.gz", L".gz", L"a.tar"},     {L"C:\\r\\u.dmp", L".dmp", L"C:\\r\\u"},
      {L"C:\\r.d\\u", L"", L"C:\\r.d\\u"}, {L"C:\\r\\..", L"", L"C:\\r\\.."},
      {L"C:\\r\\.", L"", L"C:\\r\\."},     {L".bashrc", L".bashrc", L""},
      {L"a\\b.txt\\", L".txt", L"a\\b"},   {L"", L"", L""},
  };
  for (const Case& c : cases) {
    FilePath path(c.input);
    EXPECT_EQ(path.LastExtension(), c.extension) << Narrow(c.input);
    EXPECT_EQ(path.RemoveLastExtension().value(), c.without_extension) << Narrow(c.input);
  }
}

TEST(FilePathTest, Append) {
  struct Case {
    const wchar_t* path;
    const wchar_t* component;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"C:\\db", L"reports", L"C:\\db\\reports"},
      {L"C:\\db\\", L"reports", L"C:\\db\\reports"},
      {L"C:", L"x", L"C:x"},
      {L"", L"x", L"x"},
      {L"C:\\db", L"", L"C:\\db"},
      {L".", L"x", L"x"},
      {L".", L"", L""},
      {L"\\", L"x", L"\\x"},
      {L"a/", L"b", L"a\\b"},     // Trailing separators are replaced.
      {L"a", L"\\b", L"a\\\\b"},  // The component is appended unexamined.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilePath(c.path).Append(c.component).value(), c.expected)
        << Narrow(c.path) << " + " << Narrow(c.component);
    // The FilePath overload must agree with the string overload on every row.
    EXPECT_EQ(FilePath(c.path).Append(FilePath(c.component)).value(), c.expected);
  }
}

TEST(FilePathTest, EmbeddedNulCutsTheText) {
  // The explicit length, 5 + 1 + 6 = 12, carries the NUL and the text behind it into the string; a
  // plain literal conversion would stop at the NUL and test nothing.
  const std::wstring with_nul(L"C:\\db\0hidden", 12);
  EXPECT_EQ(FilePath(with_nul).value(), L"C:\\db");
  EXPECT_EQ(FilePath(L"C:\\db").Append(std::wstring(L"rep\0orts", 8)).value(), L"C:\\db\\rep");
}

TEST(FilePathTest, EqualityFoldsOnlyTheDriveLetter) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
  };
  // Only the drive letter's case is ignored: a different separator, a trailing separator or a case
  // change elsewhere makes paths unequal.
  const Case cases[] = {
      {L"c:\\db", L"C:\\db", true},    {L"C:\\db", L"C:\\DB", false},
      {L"C:\\db", L"C:/db", false},    {L"db", L"DB", false},
      {L"C:\\db", L"D:\\db", false},   {L"C:", L"c:", true},
      {L"C:\\db", L"C:\\db\\", false}, {L"", L"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilePath(c.a) == FilePath(c.b), c.equal) << Narrow(c.a) << " vs " << Narrow(c.b);
    EXPECT_EQ(FilePath(c.a) != FilePath(c.b), !c.equal);
  }
}

TEST(FilePathTest, StreamsAsUtf8) {
  std::ostringstream out;
  std::wstring text = L"C:\\caf\u00e9\\";
  // The pair must become one four-byte sequence. U+1F600 less 0x10000 is 0xF600, whose upper bits
  // 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
  text += {0xD83D, 0xDE00};  // U+1F600 as UTF-16, also where wchar_t is wider.
  out << FilePath(text);
  EXPECT_EQ(out.str(), "C:\\caf\xC3\xA9\\\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace base
