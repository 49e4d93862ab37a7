/*
 * Checks how a KLL quantile sketch over int64 values is written to an AggregatorStateProto and
 * read back or merged. Most tests build a sketch or a small hand-made state, change one thing, and
 * compare the count, extremes, items, encoding or exact error text. Reading back follows a fixed
 * order: options are derived from the state, a sketch is created from them, and only then is the
 * state merged into it. The random generators are seeded by the tests and held by reference, so
 * each must outlive its sketches. One test pins hashes of written states, so a change in the
 * random draws or in the written bytes shows up there.
 */
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "absl/random/bit_gen_ref.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tlog/log_sink.h"
#include "util/task/source_location.h"

namespace dist_proc {
namespace aggregation {
namespace {

using Compactor = KllQuantilesStateProto::Compactor;
using ::testing::ElementsAre;
using ::util::GetSourceLocationTrace;

// The sketch keeps a reference to *gen, so the generator must outlive it, and sketches given the
// same generator take turns drawing from it. A k of 0 leaves the choice to the sketch, which
// settles on 4096 for these two precision settings.
std::unique_ptr<KLLQuantile> Make(std::mt19937_64* gen, int32_t k = 0,
                                  int32_t encoding_version = 1) {
  KllQuantileOptions o;
  o.inv_eps = 1000;
  o.inv_delta = 100000;
  o.k = k;
  o.encoding_version = encoding_version;
  o.random_generator = absl::BitGenRef(*gen);
  auto sketch = KLLQuantile::Create(o);
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed Create is
  // reported here and the dereference below then aborts.
  EXPECT_TRUE(sketch.ok()) << sketch.status();
  return *std::move(sketch);
}

// Encodes v in groups of seven bits, lowest group first, with the high bit set on every byte but
// the last. For 300 the loop appends 0xAC and shifts v down to 2, which is then appended as 0x02.
// Zero still yields one byte.
std::string Varint(uint64_t v) {
  std::string s;
  while (v >= 0x80) {
    // The cast keeps only the low eight bits, so v needs no mask: 300 | 0x80 is 0x1AC, stored as
    // 0xAC.
    s += static_cast<char>(v | 0x80);
    v >>= 7;
  }
  s += static_cast<char>(v);
  return s;
}

// A valid non-empty state: k 10, inv_eps 100, values {min, ..., max}.
AggregatorStateProto ValidState() {
  AggregatorStateProto state;
  state.set_type(KLL_QUANTILES);
  // The count is one more than the three items below, which leaves room for a sampler weight of at
  // most 1. The rejection cases rely on these exact numbers.
  state.set_num_values(4);
  // The value type an int64 sketch writes itself, as the empty-state test shows; any other value
  // is refused before a merge.
  state.set_value_type(4);
  KllQuantilesStateProto* kll = state.MutableExtension(kll_quantiles_state);
  kll->set_k(10);
  kll->set_inv_eps(100);
  kll->set_min(Varint(1));
  kll->set_max(Varint(9));
  kll->add_compactors()->set_packed_values(Varint(1) + Varint(5) + Varint(9));
  // The second level gives the rejection cases an index 1 to overwrite and counts towards their
  // limit on the number of compactors.
  kll->add_compactors()->set_packed_values("");
  return state;
}

// Collects the text of log entries as its own strings, so they can be compared after logging is
// over. It must be unregistered before it goes out of scope, because the logger holds only a
// pointer to it.
class CapturingSink : public tlog::LogSink {
 public:
  void Send(const tlog::LogEntry& entry) override {
    lines.emplace_back(entry.text_message());
  }
  std::vector<std::string> lines;
};

TEST(KllStateTest, EmptySketchState) {
  std::mt19937_64 gen(1);
  auto s = Make(&gen);
  AggregatorStateProto state;
  ASSERT_TRUE(s->SerializeToProto(&state));
  EXPECT_EQ(state.type(), KLL_QUANTILES);
  EXPECT_EQ(state.num_values(), 0);
  EXPECT_EQ(state.value_type(), 4);
  // The version is not written for version 1, which is also what the field's default reads as.
  EXPECT_FALSE(state.has_encoding_version());
  const auto& kll = state.GetExtension(kll_quantiles_state);
  EXPECT_EQ(kll.k(), 4096);
  EXPECT_EQ(kll.inv_eps(), 1000);
  EXPECT_FALSE(kll.has_min());
  EXPECT_EQ(kll.compactors_size(), 0);
  EXPECT_FALSE(kll.has_sampler());

  // Merging it changes nothing but may raise the encoding version.
  auto other = Make(&gen, 0, 3);
  AggregatorStateProto other_state;
  ASSERT_TRUE(other->SerializeToProto(&other_state));
  ASSERT_TRUE(s->MergeFromProto(other_state));
  EXPECT_EQ(s->num_values(), 0);
  EXPECT_EQ(s->encoding_version(), 1);  // no compactor: inferred 1

  // The bool form reports a null target only as false; the Try form carries the reason in its
  // status.
  EXPECT_FALSE(s->SerializeToProto(nullptr));
  EXPECT_EQ(s->TrySerializeToProto(nullptr).message(), "aggregator_state is nullptr");
}

TEST(KllStateTest, ChoosesLevelEncodingByVersion) {
  struct Case {
    int32_t version;
    std::vector<int64_t> level;
    Compactor::CompactorValuesCase want;
  };
  // Versions 1 and 2 each have one fixed form, while 3 chooses by content: a run of four 2s is
  // written as a run, a run of three between other values is not. Versions outside 1 to 3 fall
  // back to other_values. The row with the int64 minimum covers a step to 0 of 2^63, which does
  // not fit in a signed 64-bit difference.
  const Case cases[] = {
      {1, {1, 2, 3}, Compactor::kPackedValues},
      {2, {1, 2, 3}, Compactor::kDiffEncodedPackedValues},
      {3, {1, 2, 2, 2, 2}, Compactor::kDeltaRunLengthEncodedValues},
      {3, {1, 2, 2, 2, 3}, Compactor::kDiffEncodedPackedValuesWithRlePreference},
      {3, {7}, Compactor::kDiffEncodedPackedValuesWithRlePreference},
      {3, {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min(),
           std::numeric_limits<int64_t>::min(), 0},
       Compactor::kDiffEncodedPackedValuesWithRlePreference},
      {0, {1, 2}, Compactor::kOtherValues},
      {4, {1, 2}, Compactor::kOtherValues},
      {-1, {1, 2}, Compactor::kOtherValues},
  };
  for (const Case& c : cases) {
    std::mt19937_64 gen(2);
    auto s = Make(&gen, 0, c.version);
    // The levels are listed in ascending order and are far shorter than the k of 4096, so they
    // stay on level 0 uncompacted and can be compared with the copy item by item.
    for (int64_t v : c.level) s->Add(v);
    AggregatorStateProto state;
    ASSERT_TRUE(s->SerializeToProto(&state));
    const auto& kll = state.GetExtension(kll_quantiles_state);
    ASSERT_EQ(kll.compactors_size(), 1);
    EXPECT_EQ(kll.compactors(0).compactor_values_case(), c.want) << c.version;

    // Read back into a sketch made from the state's own options.
    auto options = KLLQuantile::OptionsFromProto(state);
    ASSERT_TRUE(options.ok());
    auto copy = KLLQuantile::Create(*options);
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE((*copy)->MergeFromProto(state)) << c.version;
    EXPECT_EQ((*copy)->stack().levels()[0], c.level);
    EXPECT_EQ((*copy)->num_values(), s->num_values());
    EXPECT_EQ((*copy)->min(), s->min());
    EXPECT_EQ((*copy)->max(), s->max());
  }
}

TEST(KllStateTest, RoundTripReproducesParametersAndItems) {
  for (int32_t version : {1, 2, 3}) {
    std::mt19937_64 gen(9);
    auto s = Make(&gen, 16, version);
    // 7919 shares no factor with 1000, so each block of 1000 steps visits every value from -500 to
    // 499 once, in scattered order: i = 1 gives 419, i = 2 gives 338. With k 16, 5000 values are
    // enough to bring in a sampler, which the end of the test needs.
    for (int64_t i = 0; i < 5000; ++i) s->Add((i * 7919) % 1000 - 500);
    AggregatorStateProto state;
    ASSERT_TRUE(s->SerializeToProto(&state));
    ASSERT_TRUE(state.IsInitialized());
    // Through the wire as well.
    AggregatorStateProto parsed;
    ASSERT_TRUE(parsed.ParseFromString(state.SerializeAsString()));

    auto options = KLLQuantile::OptionsFromProto(parsed);
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->encoding_version, version);
    // The copy draws from a differently seeded generator, so a match must come from what the state
    // holds and not from repeating the same draws.
    std::mt19937_64 gen2(10);
    options->random_generator = absl::BitGenRef(gen2);
    auto copy = KLLQuantile::Create(*options);
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE((*copy)->MergeFromProto(parsed));
    EXPECT_EQ((*copy)->num_values(), s->num_values());
    EXPECT_EQ((*copy)->min(), s->min());
    EXPECT_EQ((*copy)->max(), s->max());
    EXPECT_EQ((*copy)->k(), 16);
    EXPECT_EQ((*copy)->inv_eps(), 1000);
    EXPECT_EQ((*copy)->encoding_version(), version);
    // Same items, level by level (the stack holds less than its capacity,
    // so the merge compacts nothing).
    const auto& want = s->stack().levels();
    const auto& got = (*copy)->stack().levels();
    for (size_t i = 0; i < want.size(); ++i) {
      // The copy may end up with fewer levels than the source; a level it lacks counts as empty,
      // so it matches only an empty source level.
      std::vector<int64_t> g = i < got.size() ? got[i] : std::vector<int64_t>();
      EXPECT_EQ(g, want[i]) << "level " << i;
    }
    // These must be fatal, since the lines below dereference both samplers.
    ASSERT_NE(s->stack().sampler(), nullptr);
    ASSERT_NE((*copy)->stack().sampler(), nullptr);
    EXPECT_EQ((*copy)->stack().sampler()->log_capacity(),
              s->stack().sampler()->log_capacity());
    EXPECT_EQ((*copy)->stack().sampler()->weight(), s->stack().sampler()->weight());
  }
}

TEST(KllStateTest, WrittenLongRunsStayReadable) {
  // A merge lowers k to 4 while the level keeps 30 equal values, more than
  // the 4 * k a reader accepts in one run: the state must not use the
  // run-length form for that level.
  std::mt19937_64 gen(6);
  auto s = Make(&gen, 0, 3);
  for (int i = 0; i < 30; ++i) s->Add(5);
  // Twenty distinct values under k 4. The merge makes s take over this smaller k, which brings the
  // accepted run length down from 4 * 4096 to 4 * 4 = 16, below the 30 equal values s already
  // holds.
  auto small = Make(&gen, 4);
  for (int i = 0; i < 20; ++i) small->Add(i);
  ASSERT_TRUE(s->MergeFromAggregator(*small));
  ASSERT_EQ(s->k(), 4);
  AggregatorStateProto state;
  ASSERT_TRUE(s->SerializeToProto(&state));
  EXPECT_NE(state.GetExtension(kll_quantiles_state).compactors(0).compactor_values_case(),
            Compactor::kDeltaRunLengthEncodedValues);
  auto options = KLLQuantile::OptionsFromProto(state);
  ASSERT_TRUE(options.ok());
  auto copy = KLLQuantile::Create(*options);
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE((*copy)->TryMergeFromProto(state).ok());
  // The 30 and the 20 added values, counted in full although the sketch may hold fewer items.
  EXPECT_EQ((*copy)->num_values(), 50);
}

TEST(KllStateTest, RejectsMalformedStates) {
  // One way to spoil a valid state, with the exact message expected for it. Each edit starts from
  // a fresh ValidState, so the rows do not affect each other and can change several fields to
  // reach one particular check.
  struct Case {
    std::string name;
    std::function<void(AggregatorStateProto*)> edit;
    std::string message;
  };
  // The edits capture this helper by reference, so it has to stay in scope as long as the table is
  // used.
  auto kll = [](AggregatorStateProto* s) { return s->MutableExtension(kll_quantiles_state); };
  const Case cases[] = {
      {"no value type", [](AggregatorStateProto* s) { s->clear_value_type(); },
       "ValueOps in this and the serialized aggregator must be compatible. Instead, this "
       "aggregator has value type DefaultOpsType::INT64, while the serialized aggregator "
       "has value type UNKNOWN"},
      {"wrong type", [](AggregatorStateProto* s) { s->set_type(VARIANCE); },
       "No kll quantiles state in proto."},
      {"no extension", [](AggregatorStateProto* s) { s->ClearExtension(kll_quantiles_state); },
       "No kll quantiles state in proto."},
      {"negative count", [](AggregatorStateProto* s) { s->set_num_values(-1); },
       "Invalid num_values found in proto. Expected num_values to be non-negative but found: -1"},
      {"inv_eps", [&](AggregatorStateProto* s) { kll(s)->set_inv_eps(0); },
       "Invalid approximation precision (epsilon) found in proto. inv_eps found in proto: 0 "
       "but inv_eps needs to be >= 1."},
      {"k", [&](AggregatorStateProto* s) { kll(s)->set_k(2); },
       "Invalid max compactor size (k) found in proto. k found in proto: 2 but k needs to be >= 3."},
      {"no min", [&](AggregatorStateProto* s) { kll(s)->clear_min(); }, "No min found in non-empty proto."},
      {"no max", [&](AggregatorStateProto* s) { kll(s)->clear_max(); }, "No max in non-empty proto."},
      {"min bytes", [&](AggregatorStateProto* s) { kll(s)->set_min(Varint(1) + "x"); },
       "Error while parsing min."},
      {"max bytes", [&](AggregatorStateProto* s) { kll(s)->set_max("\x80"); }, "Error while parsing max."},
      {"packed", [&](AggregatorStateProto* s) { kll(s)->mutable_compactors(0)->set_packed_values("\x80"); },
       "Error while parsing packed_values in compactors."},
      {"diff", [&](AggregatorStateProto* s) { kll(s)->mutable_compactors(0)->set_diff_encoded_packed_values("\x80"); },
       "Error while parsing diff_encoded_packed_values in compactors."},
      {"diff rle", [&](AggregatorStateProto* s) {
         // The byte 0x80 announces a following byte that never comes, so the varint is cut short.
         // The expected message names the plain diff field because both diff forms report the same
         // text.
         kll(s)->mutable_compactors(0)->set_diff_encoded_packed_values_with_rle_preference("\x80"); },
       "Error while parsing diff_encoded_packed_values in compactors."},
      {"other", [&](AggregatorStateProto* s) {
         kll(s)->mutable_compactors(0)->mutable_other_values()->add_values(""); },
       "Error while parsing other_values in compactors."},
      {"unset", [&](AggregatorStateProto* s) { kll(s)->mutable_compactors(0)->Clear(); },
       "Unsupported compactor encountered."},
      {"run longer than 4k", [&](AggregatorStateProto* s) {
         // Raised from 4 so that the count cannot be what rejects the run; only the limit of 4 * k
         // is left to do it.
         s->set_num_values(1000);
         // 5, then a run of 5 with length 1 + 40 = 41 > 4 * 10.
         kll(s)->mutable_compactors(0)->set_delta_run_length_encoded_values(std::string("\x05\x00\x50", 3)); },
       "invalid length=41 at position=1"},
      {"more items than values", [&](AggregatorStateProto* s) {
         // 1 + 5 values against num_values 4.
         kll(s)->mutable_compactors(0)->set_delta_run_length_encoded_values(std::string("\x05\x00\x08", 3)); },
       "invalid length=5 at position=1"},
      {"packed items over count", [&](AggregatorStateProto* s) {
         // Two more items next to the three on level 0 make five, one over the count of 4. The
         // limit therefore applies across levels, not to each level alone.
         kll(s)->mutable_compactors(1)->set_packed_values("\x01\x02"); },
       "Error while parsing packed_values in compactors."},
      {"all empty", [&](AggregatorStateProto* s) { kll(s)->mutable_compactors(0)->set_packed_values(""); },
       "All compactors in the provided proto are empty but num_values was: 4. Expected num_values to be 0."},
      {"no compactors", [&](AggregatorStateProto* s) { kll(s)->clear_compactors(); },
       "All compactors in the provided proto are empty but num_values was: 4. Expected num_values to be 0."},
      {"too many compactors", [&](AggregatorStateProto* s) {
         // With the two compactors already present this makes 64, one past the limit.
         for (int i = 0; i < 62; ++i) kll(s)->add_compactors()->set_packed_values(""); },
       "Invalid number of compactors found in proto. Expected at most 63 but found: 64"},
      {"sampled item", [&](AggregatorStateProto* s) { kll(s)->mutable_sampler()->set_sampled_item(""); },
       "Error while parsing sampled item."},
      {"uninitialized sampler", [&](AggregatorStateProto* s) { kll(s)->mutable_sampler()->set_sampled_weight(1); },
       "Sampler is not initialized but sampled_weight is not zero."},
      {"log capacity 63", [&](AggregatorStateProto* s) { kll(s)->mutable_sampler()->set_log_capacity(63); },
       "Invalid sampler log capacity. Must be in [0, 62] but was 63"},
      {"log capacity -1", [&](AggregatorStateProto* s) { kll(s)->mutable_sampler()->set_log_capacity(-1); },
       "Invalid sampler log capacity. Must be in [0, 62] but was -1"},
      {"sampler weight", [&](AggregatorStateProto* s) {
         // A count of 20 leaves 17 beyond the three items, more than the weight of 9, so the
         // sampler's capacity of 2^3 = 8 is the bound that fails.
         s->set_num_values(20);
         kll(s)->mutable_sampler()->set_log_capacity(3);
         kll(s)->mutable_sampler()->set_sampled_weight(9); },
       "Invalid sampler weight. Must be in [0, 8] but was 9"},
      {"sampler weight over count", [&](AggregatorStateProto* s) {
         // 3 items and a held weight of 2 would stand for more than 4 values.
         kll(s)->mutable_sampler()->set_log_capacity(3);
         // A weight of 2 would fit the capacity of 8, but the count leaves only 4 - 3 = 1; the
         // smaller of the two bounds is the one reported.
         kll(s)->mutable_sampler()->set_sampled_weight(2); },
       "Invalid sampler weight. Must be in [0, 1] but was 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggregatorStateProto state = ValidState();
    c.edit(&state);
    std::mt19937_64 gen(1);
    auto s = Make(&gen);
    // 100 lies above the state's values 1 to 9, so a merge that changed the minimum, the count or
    // the items before failing would be seen below.
    s->Add(100);
    absl::Status status = s->TryMergeFromProto(state);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), c.message);
    // Nothing changed.
    EXPECT_EQ(s->num_values(), 1);
    EXPECT_EQ(s->min(), 100);
    EXPECT_EQ(s->stack().item_count(), 1);
  }
}

// Reads `state` into a fresh sketch made from its own options.
absl::StatusOr<std::unique_ptr<KLLQuantile>> ReadBack(const AggregatorStateProto& state,
                                                      std::mt19937_64* gen) {
  auto options = KLLQuantile::OptionsFromProto(state);
  if (!options.ok()) return options.status();
  // Has to be set before Create, which takes the options. The caller's generator must outlive the
  // returned sketch.
  options->random_generator = absl::BitGenRef(*gen);
  auto sketch = KLLQuantile::Create(*options);
  if (!sketch.ok()) return sketch.status();
  absl::Status merged = (*sketch)->TryMergeFromProto(state);
  // A StatusOr may not be built from an OK status, so the merge status is returned only when it is
  // an error.
  if (!merged.ok()) return merged;
  return sketch;
}

TEST(KllStateTest, DegenerateStateNeverEmptiesTheSketch) {
  // Valid, but its one item sits on level 0 of three levels of k 4, a level
  // that the sampler absorbs as the merge adds the levels.
  AggregatorStateProto degenerate;
  degenerate.set_type(KLL_QUANTILES);
  degenerate.set_num_values(2);
  degenerate.set_value_type(4);
  KllQuantilesStateProto* kll = degenerate.MutableExtension(kll_quantiles_state);
  kll->set_k(4);
  kll->set_inv_eps(100);
  kll->set_min(Varint(7));
  kll->set_max(Varint(7));
  kll->add_compactors()->set_packed_values(Varint(7));
  kll->add_compactors()->set_packed_values("");
  kll->add_compactors()->set_packed_values("");

  // What the sampler does with the item can depend on the random draws, so many seeds are tried
  // instead of one.
  for (uint64_t seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 gen(seed);
    // As a new key: a sketch made from the state's options.
    auto from_state = ReadBack(degenerate, &gen);
    ASSERT_TRUE(from_state.ok()) << from_state.status();
    // A sketch that counts 2 values but holds no item would write a state that readers refuse, as
    // the rejection cases for empty compactors show.
    EXPECT_GT((*from_state)->stack().item_count(), 0);
    // That sketch merged into a fresh one-level sketch of the same k.
    auto fresh = Make(&gen, 4);
    ASSERT_TRUE(fresh->TryMergeFromAggregator(**from_state).ok());
    // Plain pointers are enough here, since from_state and fresh own the sketches until the end of
    // the iteration. Both the sketch read from the state and the one merged from it must write a
    // readable state.
    for (KLLQuantile* s : {from_state->get(), fresh.get()}) {
      AggregatorStateProto written;
      ASSERT_TRUE(s->SerializeToProto(&written));
      auto again = ReadBack(written, &gen);
      ASSERT_TRUE(again.ok()) << again.status();
      EXPECT_EQ((*again)->num_values(), 2);
    }
  }
}

TEST(KllStateTest, AcceptsBoundarySamplerAndLogsFailures) {
  std::mt19937_64 gen(1);
  auto s = Make(&gen);
  AggregatorStateProto state = ValidState();
  // Exactly the three items plus the weight of 8 set below, so both the count bound, 11 - 3, and
  // the capacity bound, 2^3, are met with nothing to spare.
  state.set_num_values(11);
  auto* sampler = state.MutableExtension(kll_quantiles_state)->mutable_sampler();
  sampler->set_log_capacity(3);
  sampler->set_sampled_weight(8);
  sampler->set_sampled_item(Varint(4));
  ASSERT_TRUE(s->MergeFromProto(state));
  EXPECT_EQ(s->num_values(), 11);
  EXPECT_EQ(s->min(), 1);
  EXPECT_EQ(s->max(), 9);
  ASSERT_NE(s->stack().sampler(), nullptr);
  EXPECT_GE(s->stack().sampler()->capacity(), 8);

  // The log lines show code and message, not where the error was passed on.
  CapturingSink sink;
  // Registered only after the successful merge, so the captured lines belong to the failures
  // below.
  tlog::AddLogSink(&sink);
  AggregatorStateProto other_type = state;
  other_type.set_value_type(3);
  EXPECT_FALSE(s->MergeFromProto(other_type));
  AggregatorStateProto empty = ValidState();
  empty.MutableExtension(kll_quantiles_state)->mutable_compactors(0)->set_packed_values("");
  // The Try form returns the error with its source locations and logs nothing itself: the expected
  // list has one line for each of the two MergeFromProto failures and none for this call.
  ASSERT_FALSE(GetSourceLocationTrace(s->TryMergeFromProto(empty)).empty());
  EXPECT_FALSE(s->MergeFromProto(empty));
  // Must come before the sink is destroyed at the end of the test.
  tlog::RemoveLogSink(&sink);
  EXPECT_THAT(
      sink.lines,
      ElementsAre("Error merging from proto: INVALID_ARGUMENT: ValueOps in this and the "
                  "serialized aggregator must be compatible. Instead, this aggregator has value "
                  "type DefaultOpsType::INT64, while the serialized aggregator has value type "
                  "DefaultOpsType::INT32",
                  "Error merging from proto: INVALID_ARGUMENT: All compactors in the provided "
                  "proto are empty but num_values was: 4. Expected num_values to be 0."));
}

TEST(KllStateTest, OptionsFromProto) {
  AggregatorStateProto state = ValidState();
  auto options = KLLQuantile::OptionsFromProto(state);
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->k, 10);
  EXPECT_EQ(options->inv_eps, 100);
  // ValidState sets no inv_delta, so this value is supplied by OptionsFromProto and not read from
  // the state.
  EXPECT_EQ(options->inv_delta, 100000);
  EXPECT_EQ(options->encoding_version, 1);
  struct Case {
    std::function<void(Compactor*)> set;
    int32_t version;
  };
  // The version is inferred from the form of the compactor: plain diff gives 2, either run-length
  // form gives 3, and other_values or an unset compactor gives 1.
  const Case cases[] = {
      {[](Compactor* c) { c->set_diff_encoded_packed_values(""); }, 2},
      {[](Compactor* c) { c->set_delta_run_length_encoded_values(""); }, 3},
      {[](Compactor* c) { c->set_diff_encoded_packed_values_with_rle_preference(""); }, 3},
      {[](Compactor* c) { c->mutable_other_values(); }, 1},
      {[](Compactor* c) { c->Clear(); }, 1},
  };
  for (const Case& c : cases) {
    // The forms belong to one oneof, so setting one clears the form left by the previous row and
    // the same state can be reused.
    c.set(state.MutableExtension(kll_quantiles_state)->mutable_compactors(0));
    EXPECT_EQ(KLLQuantile::OptionsFromProto(state)->encoding_version, c.version);
  }
  state.set_type(VARIANCE);
  EXPECT_EQ(KLLQuantile::OptionsFromProto(state).status().message(),
            "Aggregator is of type VARIANCE; expected KLL_QUANTILES");
  // The type is put back so that the missing extension is the only thing left to report.
  state.set_type(KLL_QUANTILES);
  state.ClearExtension(kll_quantiles_state);
  EXPECT_EQ(KLLQuantile::OptionsFromProto(state).status().message(),
            "AggregatorStateProto missing kll_quantiles_state extension");
}

// FNV-1a of the serialized state.
uint64_t Fingerprint(KLLQuantile& s) {
  // The hash covers the serialized bytes, so a change in encoding alters it even when the sketch
  // holds the same items.
  AggregatorStateProto state;
  EXPECT_TRUE(s.SerializeToProto(&state));
  uint64_t h = 0xcbf29ce484222325;
  // Read as unsigned char, because a negative char would be sign-extended and flip the upper bits
  // of h as well. The multiplication is meant to wrap modulo 2^64.
  for (unsigned char c : state.SerializeAsString()) {
    h = (h ^ c) * 0x100000001b3;
  }
  return h;
}

TEST(KllStateTest, SameRandomBitsGiveTheSameStates) {
  // Fingerprints of states written by the sort-every-level compaction for
  // the same seeds: however a level gets sorted, the sketch must hold the
  // same items after the same draws.
  using Build = std::function<void(std::mt19937_64&, std::vector<uint64_t>*)>;
  // Returns a builder that copies its parameters, so it can be called after this call has
  // returned. The values come from their own generator with a fixed seed; gen serves only the
  // sketch, so both seeds of the test feed the same input and differ only in the sketch's draws.
  auto uniform = [](int32_t k, int64_t n, uint64_t seed, int32_t version = 1) {
    return [=](std::mt19937_64& gen) {
      auto s = Make(&gen, k, version);
      std::mt19937_64 values(seed);
      for (int64_t i = 0; i < n; ++i) s->Add(static_cast<int64_t>(values() >> 20));
      return s;
    };
  };
  struct Case {
    std::string name;
    Build build;
    // Holds what build appends for seed 1, followed by the same for seed 2: a builder that takes
    // two fingerprints needs four entries.
    std::vector<uint64_t> want;
  };
  const Case cases[] = {
      {"uniform values, k 4096",
       [&](std::mt19937_64& gen, std::vector<uint64_t>* got) {
         auto s = uniform(0, 400000, 1)(gen);
         got->push_back(Fingerprint(*s));
       },
       {0x3385639561a7be82, 0xc5190ec747c68a5d}},
      {"few distinct values and a sampler, k 8",
       [&](std::mt19937_64& gen, std::vector<uint64_t>* got) {
         auto s = Make(&gen, 8);
         // Values from -2 to 2, drawn from the generator the sketch also uses. One draw more or
         // less in the sketch shifts every later value, which makes this case sensitive to the
         // number of draws. The cast comes before the subtraction to keep it signed.
         for (int64_t i = 0; i < 300000; ++i) s->Add(static_cast<int64_t>(gen() % 5) - 2);
         got->push_back(Fingerprint(*s));
       },
       {0x713ed74a92048d33, 0xf852ce9698ac4e58}},
      {"ascending, then descending, with a state written halfway, k 64",
       [&](std::mt19937_64& gen, std::vector<uint64_t>* got) {
         auto s = Make(&gen, 64);
         for (int64_t i = 0; i < 100000; ++i) s->Add(i);
         // Taken in mid-stream, so the second fingerprint also shows whether writing a state
         // disturbs the values added afterwards.
         got->push_back(Fingerprint(*s));
         for (int64_t i = 100000; i > 0; --i) s->Add(i * 3);
         got->push_back(Fingerprint(*s));
       },
       {0x488860d119239031, 0x8f9133aac230b9d3, 0x5abdf0e5473bc6d1, 0x0804370c3bfa6f8f}},
      {"weighted values, k 32",
       [&](std::mt19937_64& gen, std::vector<uint64_t>* got) {
         auto s = Make(&gen, 32);
         std::mt19937_64 values(7);
         for (int i = 0; i < 30000; ++i) {
           s->AddWeighted(static_cast<int64_t>(values() % 1000),
                          1 + static_cast<int>(values() % 1000));
           // Mixes 6000 unweighted values in between the 30000 weighted ones, so both ways of
           // adding work on the same levels.
           if (i % 5 == 0) s->Add(static_cast<int64_t>(values() % 1000));
         }
         got->push_back(Fingerprint(*s));
       },
       {0x11ff666bd24e09e3, 0x232eecd414447350}},
      {"full sketches merged, then more values, k 4096",
       [&](std::mt19937_64& gen, std::vector<uint64_t>* got) {
         auto a = uniform(0, 300000, 2)(gen);
         auto b = uniform(0, 500000, 3)(gen);
         // In a lambda, a failed ASSERT leaves only the lambda. The missing fingerprints then make
         // the final comparison fail too.
         ASSERT_TRUE(a->MergeFromAggregator(*b));
         got->push_back(Fingerprint(*a));
         std::mt19937_64 values(4);
         for (int i = 0; i < 100000; ++i) a->Add(static_cast<int64_t>(values() >> 30));
         ASSERT_TRUE(a->MergeFromAggregator(*b));
         got->push_back(Fingerprint(*a));
       },
       {0x8d98bc577a402cc2, 0xed6b3ef09bc38289, 0x4452275e691b14ac, 0x067272dfbb0f77d4}},
      {"a sketch of smaller k merged, k 4096 and 16",
       [&](std::mt19937_64& gen, std::vector<uint64_t>* got) {
         auto a = uniform(0, 50000, 5)(gen);
         auto b = uniform(16, 200000, 6)(gen);
         // Merging a sketch of smaller k lowers k, as the long-run test shows, so the values added
         // afterwards go into a much smaller sketch.
         ASSERT_TRUE(a->MergeFromAggregator(*b));
         std::mt19937_64 values(8);
         for (int i = 0; i < 50000; ++i) a->Add(static_cast<int64_t>(values() >> 40));
         got->push_back(Fingerprint(*a));
       },
       {0x7f2ddce07baa0c7e, 0x7215b85276057531}},
      {"states merged, k 200 and 4096",
       [&](std::mt19937_64& gen, std::vector<uint64_t>* got) {
         auto a = uniform(200, 100000, 9)(gen);
         // The three versions send the merged levels through different encodings, and each also
         // picks its own value seed: 11, 13 and 10.
         for (int32_t version : {1, 3, 0}) {
           auto b = uniform(0, 60000, 10 + version, version)(gen);
           AggregatorStateProto state;
           ASSERT_TRUE(b->SerializeToProto(&state));
           ASSERT_TRUE(a->MergeFromProto(state));
           for (int i = 0; i < 20000; ++i) a->Add(static_cast<int64_t>(gen() % 100000));
         }
         got->push_back(Fingerprint(*a));
       },
       {0xe62b0df99af41b49, 0x6d263af6fb697905}},
      {"sketches with samplers merged, k 5 and 12",
       [&](std::mt19937_64& gen, std::vector<uint64_t>* got) {
         auto a = uniform(5, 200000, 11)(gen);
         auto b = uniform(12, 300000, 12)(gen);
         ASSERT_TRUE(a->MergeFromAggregator(*b));
         // The order matters, since a already contains b by now: a counts 200000 + 300000 = 500000
         // values, and b then reaches 300000 + 500000 = 800000.
         ASSERT_TRUE(b->MergeFromAggregator(*a));
         got->push_back(Fingerprint(*a));
         got->push_back(Fingerprint(*b));
       },
       {0xf307ebcffbf86959, 0xa008823b36193827, 0x8c432e6774490cc8, 0xa722b7528aba6fb7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fingerprints of seed 1, then of seed 2.
    std::vector<uint64_t> got;
    for (uint64_t seed : {1, 2}) {
      // A new generator for each seed, while got carries on, so the results line up with the order
      // of want.
      std::mt19937_64 gen(seed);
      c.build(gen, &got);
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(KllStateTest, StatisticsStateNeedsTypeAndCount) {
  AggregatorStateProto state = ValidState();
  EXPECT_TRUE(state.IsInitialized());
  // The count is a required field: without it the message is no longer complete, even though the
  // type and the sketch data are still there.
  state.clear_num_values();
  EXPECT_FALSE(state.IsInitialized());
  AggregatorStateProto defaults;
  // A state that leaves the version out reads as version 1, which is why a version 1 sketch need
  // not write it.
  EXPECT_EQ(defaults.encoding_version(), 1);
}

}  // namespace
}  // namespace aggregation
}  // namespace dist_proc
