// Stand-in for libFuzzer where it is not available: feeds the fuzz target
// every seed file of a directory and then a bounded number of mutations of
// them, from a fixed seed.
//
//   dist_proc_aggregation_state_fuzzer SEED_DIR ITERATIONS

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()),
                         input.size());
}

std::string Mutate(std::string input, std::mt19937_64& gen) {
  const int edits = 1 + static_cast<int>(gen() % 4);
  for (int e = 0; e < edits; ++e) {
    const size_t pos = input.empty() ? 0 : gen() % (input.size() + 1);
    switch (gen() % 5) {
      case 0:  // flip a bit
        if (pos < input.size()) input[pos] ^= static_cast<char>(1u << (gen() % 8));
        break;
      case 1:  // replace a byte
        if (pos < input.size()) input[pos] = static_cast<char>(gen());
        break;
      case 2:  // insert a byte
        input.insert(input.begin() + pos, static_cast<char>(gen()));
        break;
      case 3:  // cut the tail
        input.resize(pos);
        break;
      default:  // repeat a slice
        if (pos < input.size()) {
          const size_t n = 1 + gen() % (input.size() - pos);
          input.insert(pos, input.substr(pos, n));
        }
        break;
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SEED_DIR ITERATIONS\n", argv[0]);
    return 2;
  }
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds in %s\n", argv[1]);
    return 2;
  }
  for (const std::string& seed : seeds) Run(seed);
  std::mt19937_64 gen(1);
  const long iterations = std::strtol(argv[2], nullptr, 10);
  std::vector<std::string> pool = seeds;
  for (long i = 0; i < iterations; ++i) {
    std::string input = Mutate(pool[gen() % pool.size()], gen);
    Run(input);
    if (pool.size() < 4096 && gen() % 16 == 0) pool.push_back(std::move(input));
  }
  std::printf("%ld inputs ran\n", iterations + static_cast<long>(seeds.size()));
  return 0;
}
