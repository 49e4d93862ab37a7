// Runs the shared conformance rows of testdata/wpt-agree.tsv.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "url/canonical_url.h"

namespace url {
namespace {

// `source` labels the row in failure messages and takes no part in the comparison.
struct Row {
  std::string input;
  std::string expected;  // "(any)": only validity is compared.
  bool valid;
  std::string source;
};

// Undoes the escapes of the data file: \\, \t, \n, \r and \xHH.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash that ends the field has nothing to escape and is copied like an ordinary byte.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char next = field[++i];
    switch (next) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x':
        // For "\x41", `i` is at the 'x', so the two characters after it are read as hexadecimal 41
        // and the byte 'A' is written; `i` then skips both digits.
        out += static_cast<char>(
            std::strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
        break;
      default:
        out += next;
        break;
    }
  }
  return out;
}

// Keeps empty fields, so that column numbers stay right: two tabs in a row enclose an empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  // `getline` reports no field after a final tab, so "a\t" would give one field instead of two.
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

std::vector<Row> ReadRows() {
  std::ifstream file(URL_TESTDATA_DIR "/wpt-agree.tsv", std::ios::binary);
  std::vector<Row> rows;
  std::string line;
  while (std::getline(file, line)) {
    // The file is opened in binary mode, so a CR before the newline is still in the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = SplitTabs(line);
    // Index 4 is read below. A short row fails the test, but the remaining rows are still read.
    if (fields.size() < 5) {
      ADD_FAILURE() << "malformed row: " << line;
      continue;
    }
    // Unescaping comes after the split, so that an escaped tab inside a field is not taken for a
    // separator.
    rows.push_back({Unescape(fields[0]), Unescape(fields[1]),
                    fields[2] == "valid", fields[4]});
  }
  return rows;
}

TEST(ConformanceTest, AgreesWithSharedRows) {
  const std::vector<Row> rows = ReadRows();
  // A file that cannot be opened yields no rows, and the loop below would then pass without
  // checking anything.
  ASSERT_GT(rows.size(), 300u) << "test data not found or incomplete";
  for (const Row& row : rows) {
    const CanonicalUrl url(row.input);
    EXPECT_EQ(url.IsValid(), row.valid) << row.source;
    if (row.expected != "(any)") {
      EXPECT_EQ(url.Spec(), row.expected) << row.source;
    }
    if (url.IsValid()) {
      // A valid canonical text is its own canonical form.
      const CanonicalUrl again(url.Spec());
      EXPECT_TRUE(again.IsValid()) << row.source;
      EXPECT_EQ(again.Spec(), url.Spec()) << row.source;
    }
  }
}

}  // namespace
}  // namespace url
