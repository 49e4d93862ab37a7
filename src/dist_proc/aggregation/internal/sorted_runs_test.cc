/*
 * Checks the sorting of input made up of ascending runs, and the picking of every other item from
 * a merge of two runs, with plain std::sort as the reference. Runs turns a list of run lengths
 * into such input, and Shapes supplies the lists, from empty input to random lengths. The first
 * two tests put each shape through SortToTwoRuns and use the split point it returns; the third
 * hands AppendEveryOtherOfMerge two runs directly. Fixed seeds make a failure repeatable.
 */
#include "dist_proc/aggregation/internal/sorted_runs.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace dist_proc {
namespace aggregation {
namespace internal {
namespace {

const std::less<int64_t> kLess;

// Ascending runs of the given lengths, drawn from [0, range), one after
// another; a length of 1 stands for a lone unordered item.
std::vector<int64_t> Runs(const std::vector<size_t>& lengths, int64_t range,
                          std::mt19937_64& gen) {
  std::vector<int64_t> items;
  for (size_t length : lengths) {
    std::vector<int64_t> run(length);
    // Subtracting range / 2 centres the values on zero: range 10 gives -5 to 4, and INT64_MAX
    // gives about -2^62 to 2^62, so the result fits int64_t.
    for (int64_t& v : run) v = static_cast<int64_t>(gen() % range) - range / 2;
    std::sort(run.begin(), run.end());
    items.insert(items.end(), run.begin(), run.end());
  }
  return items;
}

struct Shape {
  std::string name;
  std::vector<size_t> lengths;
  int64_t range;
};

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes = {
      {"empty", {}, 10},
      {"one item", {1}, 10},
      {"two items", {1, 1}, 10},
      {"one long run", {500}, 1000000},
      {"unordered items", std::vector<size_t>(200, 1), 1000000},
      {"unordered items, few values", std::vector<size_t>(301, 1), 3},
      {"runs of a level", {683, 455, 300, 1, 1, 1, 17}, 1000000},
      {"equal runs", {64, 64, 64, 64, 64}, 50},
      {"short and long runs mixed", {3, 40, 2, 2, 15, 16, 1, 100, 7}, 1000},
      {"a run and a tail", {1000, 1}, 1000000},
      {"a tail and a run", {1, 1000}, 1000000},
      {"negative and positive extremes", {9, 9, 9}, INT64_MAX},
  };
  std::vector<size_t> random_lengths;
  std::mt19937_64 gen(99);
  // The separate fixed seed keeps these 40 lengths, each from 1 to 70, the same in both tests that
  // call Shapes.
  for (int i = 0; i < 40; ++i) random_lengths.push_back(1 + gen() % 70);
  shapes.push_back({"random run lengths", random_lengths, 200});
  return shapes;
}

TEST(SortedRunsTest, SortsAndLeavesTwoRuns) {
  std::mt19937_64 gen(1);
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    // The generator runs on from shape to shape, so adding or reordering shapes changes the data
    // of those after it.
    const std::vector<int64_t> items = Runs(shape.lengths, shape.range, gen);
    std::vector<int64_t> want = items;
    std::sort(want.begin(), want.end());

    std::vector<int64_t> two = items;
    const size_t m = SortToTwoRuns(absl::MakeSpan(two), kLess);
    // A split point past the end would make the iterators below invalid, so this stops the test
    // instead of carrying on.
    ASSERT_LE(m, two.size());
    EXPECT_TRUE(std::is_sorted(two.begin(), two.begin() + m));
    EXPECT_TRUE(std::is_sorted(two.begin() + m, two.end()));
    // Two ascending parts alone would not reveal a lost or repeated item, so the contents are
    // compared as well.
    std::vector<int64_t> merged = two;
    std::sort(merged.begin(), merged.end());
    EXPECT_EQ(merged, want);

    std::vector<int64_t> sorted = items;
    SortRuns(absl::MakeSpan(sorted), kLess);
    EXPECT_EQ(sorted, want);
  }
}

TEST(SortedRunsTest, KeepsEveryOtherItemOfTheMerge) {
  std::mt19937_64 gen(2);
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    std::vector<int64_t> items = Runs(shape.lengths, shape.range, gen);
    std::vector<int64_t> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    const size_t m = SortToTwoRuns(absl::MakeSpan(items), kLess);
    for (size_t offset : {0, 1}) {
      SCOPED_TRACE(offset);
      // Appended behind what the level above already holds.
      std::vector<int64_t> out = {-5, 7};
      std::vector<int64_t> want = out;
      // For sorted items 1 3 4 8 9, offset 0 expects 1 4 9 and offset 1 expects 3 8.
      for (size_t p = offset; p < sorted.size(); p += 2) want.push_back(sorted[p]);
      AppendEveryOtherOfMerge(items, m, offset, kLess, &out);
      EXPECT_EQ(out, want);
    }
  }
}

TEST(SortedRunsTest, EveryOtherOfTwoGivenRuns) {
  // Runs of every pair of lengths up to 9, so that either end can run out
  // first and the two ends meet at every position.
  std::mt19937_64 gen(3);
  for (size_t na = 0; na <= 9; ++na) {
    for (size_t nb = 0; nb <= 9; ++nb) {
      SCOPED_TRACE(testing::Message() << na << " + " << nb);
      // Range 6 limits values to -3 through 2, so ties within and across the two runs are common.
      // The runs are already ascending, so na serves as the split point without SortToTwoRuns.
      const std::vector<int64_t> items = Runs({na, nb}, 6, gen);
      std::vector<int64_t> sorted = items;
      std::sort(sorted.begin(), sorted.end());
      for (size_t offset : {0, 1}) {
        std::vector<int64_t> out, want;
        for (size_t p = offset; p < sorted.size(); p += 2) want.push_back(sorted[p]);
        AppendEveryOtherOfMerge(items, na, offset, kLess, &out);
        EXPECT_EQ(out, want) << offset;
      }
    }
  }
}

}  // namespace
}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc
