// url/testing/url_inputs.h: generated URL texts.
//
// Deterministic generators, the same on every platform for the same
// arguments, so that the outputs of the canonicalizer for them can be kept
// as a golden record and the benchmark measures the same texts everywhere.
//
//   std::vector<std::string> corpus = url::testing::MakeVariedUrls(100000);
//   std::mt19937 random(1);
//   std::string odd = url::testing::MakeSplicedInput(random);

#ifndef URL_TESTING_URL_INPUTS_H_
#define URL_TESTING_URL_INPUTS_H_

#include <random>
#include <string>
#include <vector>

namespace url {
namespace testing {

// `count` well-formed or nearly well-formed URLs of several schemes, with
// hosts, ports, paths, queries, escapes, IPv4 and IPv6 literals, user
// information and a share of international names: the benchmark corpus.
std::vector<std::string> MakeVariedUrls(int count);

// A splice of up to eleven pieces, each a random byte or a fragment of URL
// syntax (schemes, separators, escapes, dots, IP literals, tabs, malformed
// UTF-8), drawn from `random`.
std::string MakeSplicedInput(std::mt19937& random);

// `text` with one to three bytes replaced or inserted, at random places, by
// bytes that the canonicalizer treats specially or by random bytes.
std::string MutateUrl(const std::string& text, std::mt19937& random);

}  // namespace testing
}  // namespace url

#endif  // URL_TESTING_URL_INPUTS_H_
