// Runs the fuzz target on generated inputs where libFuzzer is not available:
// random bytes and random splices of URL fragments, from a fixed seed, for
// the number of inputs given as the first argument.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "url/testing/url_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  std::mt19937 random(1);
  for (long i = 0; i < count; ++i) {
    const std::string input = url::testing::MakeSplicedInput(random);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()),
                           input.size());
  }
  return 0;
}
