#include "toolkit/tree/rank_sort.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace tree {
namespace {

constexpr int kMostDigitBits = 11;
constexpr std::size_t kMostDigitValues = std::size_t{1} << kMostDigitBits;
constexpr int kMostPasses = (32 + kMostDigitBits - 1) / kMostDigitBits;

// The lowest and highest rank of some entries, and whether they already come
// in rank order, as sorted input makes them: a stable sort would not move them.
struct Spread {
  std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t highest = 0;
  bool sorted = true;

  void add(std::uint32_t rank) {
    sorted = sorted && rank >= highest;
    lowest = std::min(lowest, rank);
    highest = std::max(highest, rank);
  }
  // The bits a radix sort of at least one entry sorts by.
  int bits() const { return static_cast<int>(std::bit_width(highest - lowest)); }
};

// Each value's rank and arrival, in the order its entry takes among equal
// ranks: arrival order when a tie goes right, the reverse when it goes left.
template <class Visit>
void forEachInEntryOrder(std::span<const std::int32_t> values, const KeyOrder& order, Visit&& visit) {
  const std::size_t count = values.size();
  const bool reversed = order.tieSide == TieSide::TieLeft;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t arrival = reversed ? count - 1 - i : i;
    visit(rankOfValue(order, values[arrival]), static_cast<std::uint32_t>(arrival));
  }
}

// Sorts `count` entries at `at` by the lowest `bits` bits of their rank less
// `lowest`, in stable passes of at most 11 bits through `scratch`, and returns
// where they end: `at` after an even number of passes, else `scratch`.
// `counts` has room for every digit of every pass.
RankEntry* sortInPasses(RankEntry* at, RankEntry* scratch, std::size_t count, std::uint32_t lowest, int bits,
                        std::uint32_t* counts) {
  const int passes = (bits + kMostDigitBits - 1) / kMostDigitBits;
  if (passes == 0) return at;
  const int digitBits = (bits + passes - 1) / passes;
  const std::size_t digitValues = std::size_t{1} << digitBits;
  const auto digitOf = [&](RankEntry entry, int pass) {
    return static_cast<std::size_t>((rankIn(entry) - lowest) >> (pass * digitBits)) & (digitValues - 1);
  };
  // How often each digit occurs, for every pass at once.
  std::fill_n(counts, static_cast<std::size_t>(passes) * digitValues, 0U);
  for (std::size_t i = 0; i < count; ++i)
    for (int pass = 0; pass < passes; ++pass)
      ++counts[static_cast<std::size_t>(pass) * digitValues + digitOf(at[i], pass)];
  for (int pass = 0; pass < passes; ++pass) {
    std::uint32_t* next = counts + static_cast<std::size_t>(pass) * digitValues;  // each digit's next place
    std::uint32_t place = 0;
    for (std::size_t digit = 0; digit < digitValues; ++digit) place += std::exchange(next[digit], place);
    for (std::size_t i = 0; i < count; ++i) {
      const RankEntry entry = at[i];
      scratch[next[digitOf(entry, pass)]++] = entry;
    }
    std::swap(at, scratch);
  }
  return at;
}

// Makes the entries in sequence and sorts them whole, the scratch as large as
// they are.
void sortWhole(SortedEntries& entries, std::span<const std::int32_t> values, const KeyOrder& order,
               std::uint32_t* counts) {
  entries.at.reserve(entries.count);
  RankEntry* const at = entries.at.data();
  std::size_t made = 0;
  Spread spread;
  forEachInEntryOrder(values, order, [&](std::uint32_t rank, std::uint32_t arrival) {
    spread.add(rank);
    at[made++] = makeEntry(rank, arrival);
  });
  if (spread.sorted) return;
  entries.spare.reserve(entries.count);
  if (sortInPasses(at, entries.spare.data(), entries.count, spread.lowest, spread.bits(), counts) != at)
    std::swap(entries.at, entries.spare);
}

// The buckets of a long list: a bucket holds the ranks from `base` plus its
// number shifted up by `restBits`, and is sorted by the bits below.
struct Buckets {
  std::uint32_t base = 0;
  int restBits = 0;
  // How many entries each bucket holds, one place on: made into where each
  // starts, and where the last one ends.
  std::vector<std::uint32_t> starts = std::vector<std::uint32_t>(kMostDigitValues + 1, 0);

  std::size_t of(std::uint32_t rank) const { return static_cast<std::size_t>((rank - base) >> restBits); }
};

// Scatters the entries straight from the values into buckets by the highest
// 11 bits of the ranks' spread, and sorts each bucket by the bits below. A
// bucket that fits the caches takes a scratch of its size that stays there;
// a larger one, a scratch in the spare array, and passes by its own spread.
void sortInBuckets(SortedEntries& entries, std::span<const std::int32_t> values, const KeyOrder& order,
                   Buckets& buckets, const RankSortLimits& limits, std::uint32_t* counts) {
  const int restBits = buckets.restBits;
  const auto bucketOf = [&buckets](std::uint32_t rank) { return buckets.of(rank); };
  std::uint32_t* const starts = buckets.starts.data();
  std::size_t largest = 0;
  std::size_t largestOutOfCache = 0;
  for (std::size_t bucket = 0; bucket < kMostDigitValues; ++bucket) {
    const std::size_t size = starts[bucket + 1];
    starts[bucket + 1] += starts[bucket];
    largest = std::max(largest, size);
    if (size > limits.inCacheUpTo) largestOutOfCache = std::max(largestOutOfCache, size);
  }

  entries.at.reserve(entries.count);
  RankEntry* const at = entries.at.data();
  {
    std::vector<std::uint32_t> nextOf(starts, starts + kMostDigitValues);
    std::uint32_t* const next = nextOf.data();
    forEachInEntryOrder(values, order, [&](std::uint32_t rank, std::uint32_t arrival) {
      at[next[bucketOf(rank)]++] = makeEntry(rank, arrival);
    });
  }

  const std::unique_ptr<RankEntry[]> near(new RankEntry[std::min(largest, limits.inCacheUpTo)]);
  entries.spare.reserve(largestOutOfCache);
  for (std::size_t bucket = 0; bucket < kMostDigitValues; ++bucket) {
    RankEntry* const first = at + starts[bucket];
    const std::size_t size = starts[bucket + 1] - starts[bucket];
    if (size < 2) continue;
    RankEntry* end = nullptr;
    if (size <= limits.inCacheUpTo) {
      const std::uint32_t lowest = buckets.base + (static_cast<std::uint32_t>(bucket) << restBits);
      end = sortInPasses(first, near.get(), size, lowest, restBits, counts);
    } else {
      Spread own;
      for (std::size_t i = 0; i < size; ++i) own.add(rankIn(first[i]));
      if (own.sorted) continue;
      end = sortInPasses(first, entries.spare.data(), size, own.lowest, own.bits(), counts);
    }
    if (end != first) std::copy_n(end, size, first);
  }
}

}  // namespace

SortedEntries sortedEntriesOf(std::span<const std::int32_t> values, const KeyOrder& order,
                              const RankSortLimits& limits) {
  assert(values.size() <= std::numeric_limits<std::uint32_t>::max());
  SortedEntries entries;
  entries.count = values.size();
  if (entries.count == 0) return entries;
  // On the heap, since a run may have little stack.
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(kMostPasses) * kMostDigitValues);
  if (entries.count >= limits.bucketsFrom) {
    // The highest 11 bits of each rank are counted with the spread: for ranks
    // spread over all 32 bits, as random input gives, they make the buckets.
    Spread spread;
    Buckets buckets{.base = 0, .restBits = 32 - kMostDigitBits};
    std::uint32_t* const sizes = buckets.starts.data() + 1;
    forEachInEntryOrder(values, order, [&](std::uint32_t rank, std::uint32_t) {
      spread.add(rank);
      ++sizes[buckets.of(rank)];
    });
    if (!spread.sorted && spread.bits() > kMostDigitBits) {
      if (spread.bits() < 32) {
        buckets = {.base = spread.lowest, .restBits = spread.bits() - kMostDigitBits};
        std::uint32_t* const fewer = buckets.starts.data() + 1;
        forEachInEntryOrder(values, order, [&](std::uint32_t rank, std::uint32_t) { ++fewer[buckets.of(rank)]; });
      }
      sortInBuckets(entries, values, order, buckets, limits, counts.data());
      return entries;
    }
  }
  sortWhole(entries, values, order, counts.data());
  return entries;
}

}  // namespace tree
