// dist_proc/aggregation/internal/sorted_runs.h
//
// Sorting for compactor levels. A level above the lowest is mostly a few
// ascending runs, one per compaction of the level below, so it is sorted by
// merging its runs; only stretches of short runs (new, unordered items) are
// sorted, in small chunks that are then merged like runs. The halving step
// reads the last two runs as one merge and keeps every other item of it, so
// a level is never fully sorted just to be dropped by half.
//
// `less` is a strict weak order on int64 values (the sketch's value ops).

#ifndef DIST_PROC_AGGREGATION_INTERNAL_SORTED_RUNS_H_
#define DIST_PROC_AGGREGATION_INTERNAL_SORTED_RUNS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/numeric/bits.h"
#include "absl/types/span.h"

namespace dist_proc {
namespace aggregation {
namespace internal {

// Runs shorter than this are not merged as they stand: a stretch of short
// runs is cut into chunks of kChunk items, each sorted on its own, and the
// chunks are merged like runs.
inline constexpr size_t kMinMergedRun = 16;
inline constexpr size_t kChunk = 8;

namespace sorted_runs_internal {

// Merges the ascending runs [a, a_end) and [b, b_end), handing the merged
// items to `front` from the smallest up, or to `back` from the largest
// down; the two ends are worked on in the same loop, so that their
// comparisons overlap. Equal items keep their order (`a` first): `front`
// gets some prefix of the merge, `back` the rest.
template <typename Less, typename Front, typename Back>
void MergeFromBothEnds(const int64_t* a, const int64_t* a_end, const int64_t* b,
                       const int64_t* b_end, Less less, Front front, Back back) {
  // While each end has taken fewer items than either run holds, neither
  // end can run out of a run, and the two ends never take the same item.
  for (size_t steps = std::min(a_end - a, b_end - b); steps > 0; --steps) {
    const bool low_b = less(*b, *a);
    front(low_b ? *b : *a);
    b += low_b;
    a += !low_b;
    const bool high_a = less(b_end[-1], a_end[-1]);
    back(high_a ? a_end[-1] : b_end[-1]);
    a_end -= high_a;
    b_end -= !high_a;
  }
  while (a != a_end && b != b_end) {
    const bool low_b = less(*b, *a);
    front(low_b ? *b : *a);
    b += low_b;
    a += !low_b;
  }
  for (; a != a_end; ++a) front(*a);
  for (; b != b_end; ++b) front(*b);
}

// Merges the ascending runs [a, a_end) and [b, b_end) of n items in all
// as two halves: the first n / 2 items of the merge go to `front1`
// (ascending) and `back1` (descending), the others to `front2` and
// `back2`. Each half is worked on from both ends, all four in one loop, so
// that four comparisons overlap.
template <typename Less, typename Front1, typename Back1, typename Front2,
          typename Back2>
void MergeInHalves(const int64_t* a, const int64_t* a_end, const int64_t* b,
                   const int64_t* b_end, Less less, Front1 front1, Back1 back1,
                   Front2 front2, Back2 back2) {
  const size_t na = a_end - a;
  const size_t nb = b_end - b;
  // The first k items of the merge are the first i of `a` and the first
  // k - i of `b`; i is found by bisection.
  const size_t k = (na + nb) / 2;
  size_t lo = k > nb ? k - nb : 0;
  size_t hi = std::min(k, na);
  while (lo < hi) {
    const size_t i = lo + (hi - lo) / 2;
    if (less(b[k - i - 1], a[i])) {
      hi = i;
    } else {
      lo = i + 1;
    }
  }
  const int64_t* a1 = a;
  const int64_t* a1_end = a + lo;
  const int64_t* b1 = b;
  const int64_t* b1_end = b + (k - lo);
  const int64_t* a2 = a1_end;
  const int64_t* b2 = b1_end;
  const auto low_step = [&](const int64_t*& x, const int64_t*& y, auto& front) {
    const bool take_y = less(*y, *x);
    front(take_y ? *y : *x);
    y += take_y;
    x += !take_y;
  };
  const auto high_step = [&](const int64_t*& x_end, const int64_t*& y_end, auto& back) {
    const bool take_x = less(y_end[-1], x_end[-1]);
    back(take_x ? x_end[-1] : y_end[-1]);
    x_end -= take_x;
    y_end -= !take_x;
  };
  // As in MergeFromBothEnds, for each half.
  for (size_t steps = std::min(std::min(a1_end - a1, b1_end - b1),
                               std::min(a_end - a2, b_end - b2));
       steps > 0; --steps) {
    low_step(a1, b1, front1);
    high_step(a1_end, b1_end, back1);
    low_step(a2, b2, front2);
    high_step(a_end, b_end, back2);
  }
  MergeFromBothEnds(a1, a1_end, b1, b1_end, less, front1, back1);
  MergeFromBothEnds(a2, a_end, b2, b_end, less, front2, back2);
}

// Merges the ascending runs [a, a_end) and [b, b_end) into `out`, which
// overlaps neither.
template <typename Less>
void Merge(const int64_t* a, const int64_t* a_end, const int64_t* b,
           const int64_t* b_end, int64_t* out, Less less) {
  const size_t n = (a_end - a) + (b_end - b);
  int64_t* low1 = out;
  int64_t* high1 = out + n / 2;
  int64_t* low2 = high1;
  int64_t* high2 = out + n;
  MergeInHalves(
      a, a_end, b, b_end, less, [&](int64_t x) { *low1++ = x; },
      [&](int64_t x) { *--high1 = x; }, [&](int64_t x) { *low2++ = x; },
      [&](int64_t x) { *--high2 = x; });
}

template <typename Less>
void CompareSwap(int64_t& x, int64_t& y, Less less) {
  const bool swap = less(y, x);
  const int64_t lo = swap ? y : x;
  y = swap ? x : y;
  x = lo;
}

// Sorts the `len` (at most kChunk) items at `p`.
template <typename Less>
void SortChunk(int64_t* p, size_t len, Less less) {
  if (len < kChunk) {
    std::sort(p, p + len, less);
    return;
  }
  int64_t v0 = p[0], v1 = p[1], v2 = p[2], v3 = p[3];
  int64_t v4 = p[4], v5 = p[5], v6 = p[6], v7 = p[7];
  // The 19-comparator network for 8 items.
  CompareSwap(v0, v2, less), CompareSwap(v1, v3, less);
  CompareSwap(v4, v6, less), CompareSwap(v5, v7, less);
  CompareSwap(v0, v4, less), CompareSwap(v1, v5, less);
  CompareSwap(v2, v6, less), CompareSwap(v3, v7, less);
  CompareSwap(v0, v1, less), CompareSwap(v2, v3, less);
  CompareSwap(v4, v5, less), CompareSwap(v6, v7, less);
  CompareSwap(v2, v4, less), CompareSwap(v3, v5, less);
  CompareSwap(v1, v4, less), CompareSwap(v3, v6, less);
  CompareSwap(v1, v2, less), CompareSwap(v3, v4, less);
  CompareSwap(v5, v6, less);
  p[0] = v0, p[1] = v1, p[2] = v2, p[3] = v3;
  p[4] = v4, p[5] = v5, p[6] = v6, p[7] = v7;
}

}  // namespace sorted_runs_internal

// Reorders `items` into two ascending runs [0, m) and [m, n) and returns m
// (n when `items` ends up fully sorted).
template <typename Less>
size_t SortToTwoRuns(absl::Span<int64_t> items, Less less) {
  const size_t n = items.size();
  // Starts of the runs to merge: the long runs as found, and the sorted
  // chunks of the stretches between them.
  absl::InlinedVector<size_t, 32> starts;
  const auto add_chunks = [&](size_t from, size_t to) {
    for (; from < to; from += kChunk) {
      sorted_runs_internal::SortChunk(items.data() + from,
                                      std::min(kChunk, to - from), less);
      starts.push_back(from);
    }
  };
  size_t short_from = 0;  // Start of the pending stretch of short runs.
  size_t run_from = 0;
  const auto end_run = [&](size_t end) {
    add_chunks(short_from, run_from);
    starts.push_back(run_from);
    short_from = end;
  };
  const auto descent_at = [&](size_t j) {
    if (j - run_from >= kMinMergedRun) end_run(j);
    run_from = j;
  };
  // The descents of each block of 32 positions are gathered into a mask
  // first: in unordered items they come at random, and a branch on each
  // would mostly be mispredicted; in long runs the mask is mostly 0.
  size_t j = 1;
  for (; j + 32 <= n; j += 32) {
    uint32_t descents = 0;
    for (uint32_t t = 0; t < 32; ++t) {
      descents |= uint32_t{less(items[j + t], items[j + t - 1])} << t;
    }
    for (; descents != 0; descents &= descents - 1) {
      descent_at(j + absl::countr_zero(descents));
    }
  }
  for (; j < n; ++j) {
    if (less(items[j], items[j - 1])) descent_at(j);
  }
  if (n - run_from >= kMinMergedRun) end_run(n);
  add_chunks(short_from, n);
  if (starts.size() <= 1) return n;
  if (starts.size() == 2) return starts[1];

  // Merge neighbouring runs pairwise, back and forth between `items` and a
  // buffer, until two are left.
  std::unique_ptr<int64_t[]> buffer(new int64_t[n]);
  int64_t* from = items.data();
  int64_t* to = buffer.get();
  starts.push_back(n);
  absl::InlinedVector<size_t, 32> merged;
  while (starts.size() > 3) {
    merged.clear();
    size_t r = 0;
    for (; r + 2 < starts.size(); r += 2) {
      sorted_runs_internal::Merge(from + starts[r], from + starts[r + 1],
                                  from + starts[r + 1], from + starts[r + 2],
                                  to + starts[r], less);
      merged.push_back(starts[r]);
    }
    if (r + 1 < starts.size()) {
      std::copy(from + starts[r], from + n, to + starts[r]);
      merged.push_back(starts[r]);
    }
    merged.push_back(n);
    starts.swap(merged);
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + n, items.data());
  return starts[1];
}

// Sorts `items` ascending.
template <typename Less>
void SortRuns(absl::Span<int64_t> items, Less less) {
  const size_t m = SortToTwoRuns(items, less);
  std::inplace_merge(items.begin(), items.begin() + m, items.end(), less);
}

// Appends to `out`, ascending, the items at the positions p with
// p mod 2 = `offset` (0 or 1) of the merge of the ascending runs [0, m) and
// [m, n) of `items`.
template <typename Less>
void AppendEveryOtherOfMerge(absl::Span<const int64_t> items, size_t m,
                             size_t offset, Less less,
                             std::vector<int64_t>* out) {
  const size_t n = items.size();
  const size_t kept = (n + 1 - offset) / 2;
  const size_t old_size = out->size();
  out->resize(old_size + kept);
  int64_t* const base = out->data() + old_size;
  // Each end of each half writes every item it gets, a dropped one into
  // `dropped`. The item at position p, if kept, goes to slot p / 2; the
  // first position of the second half is n / 2.
  int64_t dropped;
  const size_t half = n / 2;
  struct Low {
    int64_t* dst;
    bool keep;
    int64_t* dropped;
    void operator()(int64_t x) {
      *(keep ? dst : dropped) = x;
      dst += keep;
      keep = !keep;
    }
  };
  struct High {
    int64_t* dst;  // One past the slot of the next kept item.
    bool keep;
    int64_t* dropped;
    void operator()(int64_t x) {
      dst -= keep;
      *(keep ? dst : dropped) = x;
      keep = !keep;
    }
  };
  const auto kept_below = [offset](size_t p) { return (p + 1 - offset) / 2; };
  Low low1{base, offset == 0, &dropped};
  High high1{base + kept_below(half), half > 0 && (half - 1) % 2 == offset, &dropped};
  Low low2{base + kept_below(half), half % 2 == offset, &dropped};
  High high2{base + kept, n > 0 && (n - 1) % 2 == offset, &dropped};
  sorted_runs_internal::MergeInHalves(items.data(), items.data() + m,
                                      items.data() + m, items.data() + n, less,
                                      low1, high1, low2, high2);
}

}  // namespace internal
}  // namespace aggregation
}  // namespace dist_proc

#endif  // DIST_PROC_AGGREGATION_INTERNAL_SORTED_RUNS_H_
