// url/testing/url_inputs.cc: generated URL texts.

#include "url/testing/url_inputs.h"

#include <cstddef>
#include <iterator>

namespace url {
namespace testing {
namespace {

// Draws below `n` by a plain remainder: std::uniform_int_distribution is not
// the same on every standard library.
size_t Pick(std::mt19937& random, size_t n) {
  // `n` must not be zero. Low results are very slightly more likely when `n` does not divide the
  // generator's range, which does not matter for test texts.
  return static_cast<size_t>(random() % n);
}

// Entries are C strings, so none can hold a NUL byte; only the random bytes of MakeSplicedInput
// bring one. "\xF0\x9F\x98" is a four-byte UTF-8 sequence cut short, and "\xFF" occurs in no valid
// one. Adding, removing or moving an entry changes the texts drawn from a given seed.
const char* const kSpliceFragments[] = {"http:",
                                        "https://",
                                        "file:",
                                        "filesystem:",
                                        "mailto:",
                                        "data:",
                                        "//",
                                        "\\\\",
                                        "c:",
                                        "C|",
                                        "[",
                                        "]",
                                        "::",
                                        ":",
                                        "@",
                                        "%",
                                        "%2e",
                                        "%2E",
                                        "%00",
                                        "%zz",
                                        "%25",
                                        "%C3%A4",
                                        "\xC3\xA4",
                                        "\xFF",
                                        "\xF0\x9F\x98",
                                        "..",
                                        ".",
                                        "/",
                                        "?",
                                        "#",
                                        "0x",
                                        "255.",
                                        "1.2.3.4",
                                        "[::ffff:1.2.3.4]",
                                        "xn--",
                                        "\xEF\xBC\xA1",
                                        "\t",
                                        "\n",
                                        " ",
                                        "host",
                                        "80",
                                        "65536",
                                        "\xD7\x90"};

// Bytes with a meaning of their own somewhere in a URL.
constexpr char kSpecialBytes[] = {'%', '.', '/', '\\', '?', '#', ':', '@',
                                  '[', ']', '\t', '\n', '\r', ' ', '\0', 'A',
                                  '2', 'e', '\x7F', '\x80', '\xC3', '\xFF'};

}  // namespace

// Each URL is put together from left to right, with a draw deciding each optional part. `count`
// must not be negative, since reserve would take it as a huge size and throw.
std::vector<std::string> MakeVariedUrls(int count) {
  static const char* const kSchemes[] = {"http", "https",  "HTTPS", "ws", "ftp",
                                         "file", "mailto", "data",  "ssh"};
  static const char* const kNames[] = {"example.com",
                                       "WWW.Example.ORG",
                                       "logs.service.test",
                                       "a-b_c.net",
                                       "cdn%2Eexample.com",
                                       "host",
                                       "sub.domain.example.co.uk"};
  // The literals are split after an escape where the next letter is a hex digit: in one piece,
  // "\xBCc" would be read as a single, longer escape.
  static const char* const kIdn[] = {
      "b\xC3\xBC"
      "cher.de",
      "\xE4\xBE\x8B\xE3\x81\x88.jp",
      "stra\xC3\x9F"
      "e.example",
      "\xEF\xBC\xA1\xEF\xBC\xA2.com"};
  // Besides plain names: dot segments, a needless escape ("%41%42" is "AB"), a malformed one, and
  // "x%2e%2E", which holds escaped dots but is no dot segment.
  static const char* const kSegments[] = {
      "a",   "b c",      "..",  ".",       "%41%42", "index.html",
      "%zz", "\xC3\xA4", "dir", "x%2e%2E", "~user"};
  static const char* const kQueries[] = {
      "q=1", "a=b&c=d", "s=hi there", "x='y'", "utf=\xE2\x82\xAC", ""};
  // Seeded afresh in each call, so a shorter corpus is the beginning of a longer one. One more or
  // one fewer draw in the loop changes the URLs that follow.
  std::mt19937 random(20261226);
  auto pick = [&random](size_t n) { return Pick(random, n); };

  std::vector<std::string> corpus;
  corpus.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string url = kSchemes[pick(std::size(kSchemes))];
    url += "://";
    if (pick(10) == 0) url += "user:pa ss@";
    // Four draws in ten give a special host, one for each case; the other six take a plain name.
    switch (pick(10)) {
      case 0:
        url += std::to_string(pick(256)) + "." + std::to_string(pick(256)) +
               "." + std::to_string(pick(65536));
        break;
      case 1:
        // A hexadecimal IPv4 form in two parts, where the last part fills the remaining three
        // bytes: 127.0.0.1.
        url += "0x7f.1";
        break;
      case 2:
        // The drawn number has at most four decimal digits, so it is a valid hex group as it
        // stands. With 0 it joins the zeros on both sides into one run.
        url += "[2001:DB8:0:0:" + std::to_string(pick(10000)) + "::1]";
        break;
      case 3:
        url += kIdn[pick(std::size(kIdn))];
        break;
      default:
        url += kNames[pick(std::size(kNames))];
        break;
    }
    // One URL in three has a port; draws from 65536 to 69999 lie above the valid range.
    if (pick(3) == 0) url += ":" + std::to_string(pick(70000));
    // Zero to five segments; with none, a query or fragment follows the host or port directly.
    const size_t segments = pick(6);
    for (size_t s = 0; s < segments; ++s) {
      url += pick(8) == 0 ? "\\" : "/";
      url += kSegments[pick(std::size(kSegments))];
    }
    if (pick(2) == 0)
      url += std::string("?") + kQueries[pick(std::size(kQueries))];
    if (pick(5) == 0) url += "#frag ment";
    corpus.push_back(std::move(url));
  }
  return corpus;
}

std::string MakeSplicedInput(std::mt19937& random) {
  std::string input;
  // Zero to eleven pieces, so the result can be empty.
  const int pieces = static_cast<int>(random() % 12);
  for (int p = 0; p < pieces; ++p) {
    if (random() % 4 == 0) {
      // May append a NUL byte, so callers must go by size() and not by the first NUL.
      input += static_cast<char>(random() % 256);
    } else {
      input += kSpliceFragments[random() % std::size(kSpliceFragments)];
    }
  }
  return input;
}

// Edits apply one after another to the same copy, so a later one can hit a byte placed by an
// earlier one. No byte is removed: the text grows by zero to three bytes, and stays equal to
// `text` if replacements happen to write what was there.
std::string MutateUrl(const std::string& text, std::mt19937& random) {
  std::string mutated = text;
  const size_t edits = 1 + Pick(random, 3);
  for (size_t e = 0; e < edits; ++e) {
    // One byte in four is arbitrary, the others come from kSpecialBytes.
    const char byte = Pick(random, 4) == 0
                          ? static_cast<char>(random() % 256)
                          : kSpecialBytes[Pick(random, std::size(kSpecialBytes))];
    // The position just past the end is included, which also keeps the argument of Pick above zero
    // for an empty text.
    const size_t at = Pick(random, mutated.size() + 1);
    // The bounds test comes first, so at the end no second draw is made and the byte is appended.
    // For "ab", positions 0 and 1 replace or insert with even chance, and position 2 appends.
    if (at < mutated.size() && Pick(random, 2) == 0) {
      mutated[at] = byte;
    } else {
      mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), byte);
    }
  }
  return mutated;
}

}  // namespace testing
}  // namespace url
