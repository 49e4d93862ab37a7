// Runs the fuzz target on generated inputs where libFuzzer is not available:
// random bytes and random splices of URL fragments, from a fixed seed, for
// the number of inputs given as the first argument.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

const char* const kFragments[] = {"http:",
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

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  std::mt19937 random(1);
  std::string input;
  for (long i = 0; i < count; ++i) {
    input.clear();
    const int pieces = static_cast<int>(random() % 12);
    for (int p = 0; p < pieces; ++p) {
      if (random() % 4 == 0) {
        input += static_cast<char>(random() % 256);
      } else {
        input += kFragments[random() % std::size(kFragments)];
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()),
                           input.size());
  }
  return 0;
}
