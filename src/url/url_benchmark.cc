// Canonicalization speed over a generated corpus of varied URLs.

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "url/canonical_url.h"

namespace url {
namespace {

// 10,000 URLs with hosts, ports, paths, queries, escapes, IPv4 and IPv6
// literals, user information and a share of international names.
std::vector<std::string> MakeCorpus() {
  static const char* const kSchemes[] = {"http", "https",  "HTTPS", "ws", "ftp",
                                         "file", "mailto", "data",  "ssh"};
  static const char* const kNames[] = {"example.com",
                                       "WWW.Example.ORG",
                                       "logs.service.test",
                                       "a-b_c.net",
                                       "cdn%2Eexample.com",
                                       "host",
                                       "sub.domain.example.co.uk"};
  static const char* const kIdn[] = {
      "b\xC3\xBC"
      "cher.de",
      "\xE4\xBE\x8B\xE3\x81\x88.jp",
      "stra\xC3\x9F"
      "e.example",
      "\xEF\xBC\xA1\xEF\xBC\xA2.com"};
  static const char* const kSegments[] = {
      "a",   "b c",      "..",  ".",       "%41%42", "index.html",
      "%zz", "\xC3\xA4", "dir", "x%2e%2E", "~user"};
  static const char* const kQueries[] = {
      "q=1", "a=b&c=d", "s=hi there", "x='y'", "utf=\xE2\x82\xAC", ""};
  std::mt19937 random(20261226);
  auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };

  std::vector<std::string> corpus;
  corpus.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    std::string url = kSchemes[pick(std::size(kSchemes))];
    url += "://";
    if (pick(10) == 0) url += "user:pa ss@";
    switch (pick(10)) {
      case 0:
        url += std::to_string(pick(256)) + "." + std::to_string(pick(256)) +
               "." + std::to_string(pick(65536));
        break;
      case 1:
        url += "0x7f.1";
        break;
      case 2:
        url += "[2001:DB8:0:0:" + std::to_string(pick(10000)) + "::1]";
        break;
      case 3:
        url += kIdn[pick(std::size(kIdn))];
        break;
      default:
        url += kNames[pick(std::size(kNames))];
        break;
    }
    if (pick(3) == 0) url += ":" + std::to_string(pick(70000));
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

void BM_CanonicalizeCorpus(benchmark::State& state) {
  const std::vector<std::string> corpus = MakeCorpus();
  size_t bytes = 0;
  for (const std::string& url : corpus) bytes += url.size();
  for (auto _ : state) {
    for (const std::string& text : corpus) {
      CanonicalUrl url(text);
      benchmark::DoNotOptimize(url.IsValid());
    }
  }
  state.SetItemsProcessed(state.iterations() * corpus.size());
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["ns_per_url"] = benchmark::Counter(
      static_cast<double>(state.iterations() * corpus.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CanonicalizeCorpus)->Unit(benchmark::kMillisecond);

void BM_CanonicalizeUploadAddress(benchmark::State& state) {
  const std::string text = "https://logs.service.example/log?hasfast=true";
  for (auto _ : state) {
    CanonicalUrl url(text);
    benchmark::DoNotOptimize(url.IsValid());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_CanonicalizeUploadAddress);

}  // namespace
}  // namespace url
