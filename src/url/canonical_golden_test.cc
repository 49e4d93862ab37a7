// The canonical text, validity and layout of generated inputs, with and
// without component edits, are recorded as block hashes in
// testdata/canonical-golden.txt, so that any change of result fails here.
// After an intended change of results, run this test once with
// TALLYHOST_UPDATE_GOLDEN=1 in the environment to rewrite the record.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "schemas/testing/descriptor_pool_golden.h"
#include "url/canonical_url.h"
#include "url/component_edits.h"
#include "url/testing/url_inputs.h"

namespace url {
namespace {

constexpr int kInputsPerFamily = 100000;
constexpr int kBlockSize = 10000;

// FNV-1a, 64 bits: the same value on every platform.
class Hash {
 public:
  void Add(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
    }
  }
  void AddInt(int32_t n) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
        static_cast<unsigned char>(n >> 16),
        static_cast<unsigned char>(n >> 24)};
    Add(bytes, 4);
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

void AddLayout(const UrlLayout& layout, Hash* hash) {
  for (const TextSpan* span :
       {&layout.scheme, &layout.username, &layout.password, &layout.host,
        &layout.port, &layout.path, &layout.query, &layout.fragment}) {
    hash->AddInt(span->begin);
    hash->AddInt(span->length);
  }
  hash->AddInt(layout.inner() != nullptr);
  if (layout.inner() != nullptr) AddLayout(*layout.inner(), hash);
}

void AddUrl(const CanonicalUrl& url, Hash* hash) {
  hash->AddInt(url.IsValid());
  hash->AddInt(static_cast<int32_t>(url.Spec().size()));
  hash->Add(url.Spec().data(), url.Spec().size());
  AddLayout(url.Layout(), hash);
  hash->AddInt(url.EffectivePort());
  hash->AddInt(url.InnerUrl() != nullptr);
  if (url.InnerUrl() != nullptr) AddUrl(*url.InnerUrl(), hash);
}

// Replaces component `which` (0 to 7, in layout order) by `text`.
ComponentEdits EditOf(int which, const std::string& text) {
  ComponentEdits edits;
  const TextSpan span(0, static_cast<int>(text.size()));
  void (ComponentEdits::*const kSetters[])(const char*, const TextSpan&) = {
      &ComponentEdits::SetScheme,   &ComponentEdits::SetUsername,
      &ComponentEdits::SetPassword, &ComponentEdits::SetHost,
      &ComponentEdits::SetPort,     &ComponentEdits::SetPath,
      &ComponentEdits::SetQuery,    &ComponentEdits::SetFragment};
  (edits.*kSetters[which])(text.data(), span);
  return edits;
}

// One line per block of inputs: family, index range and hash. With
// `with_edits`, each valid URL is also hashed after an edit of one component
// (in turn) to the second half of the next input.
std::string RecordFamily(const char* family,
                         const std::vector<std::string>& inputs,
                         bool with_edits) {
  std::string record;
  for (size_t first = 0; first < inputs.size(); first += kBlockSize) {
    Hash hash;
    const size_t last = std::min(inputs.size(), first + kBlockSize);
    for (size_t i = first; i < last; ++i) {
      const CanonicalUrl url(inputs[i]);
      AddUrl(url, &hash);
      if (with_edits && url.IsValid()) {
        const std::string& next = inputs[(i + 1) % inputs.size()];
        const std::string replacement = next.substr(next.size() / 2);
        AddUrl(url.WithEdits(EditOf(static_cast<int>(i % 8), replacement)),
               &hash);
      }
    }
    char line[96];
    std::snprintf(line, sizeof(line), "%s %zu-%zu %016llx\n", family, first,
                  last - 1, static_cast<unsigned long long>(hash.value()));
    record += line;
  }
  return record;
}

TEST(CanonicalGoldenTest, ResultsMatchTheRecord) {
  const std::vector<std::string> corpus =
      testing::MakeVariedUrls(kInputsPerFamily);

  std::mt19937 splice_random(2);
  std::vector<std::string> spliced;
  for (int i = 0; i < kInputsPerFamily; ++i) {
    spliced.push_back(testing::MakeSplicedInput(splice_random));
  }

  std::mt19937 mutate_random(3);
  std::vector<std::string> mutated;
  for (const std::string& text : corpus) {
    mutated.push_back(testing::MutateUrl(text, mutate_random));
  }

  const std::string record = RecordFamily("corpus", corpus, false) +
                             RecordFamily("spliced", spliced, true) +
                             RecordFamily("mutated", mutated, true);
  schemas::testing::ExpectMatchesGoldenFile(
      record, URL_TESTDATA_DIR "/canonical-golden.txt");
}

}  // namespace
}  // namespace url
