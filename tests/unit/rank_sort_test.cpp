// The sort of the whole-list builds (tree/rank_sort.h) against std::stable_sort
// of the same entries by rank: every way it takes (sorted whole, scattered
// into buckets and finished in the caches, a bucket too large for them sorted
// on its own), chosen with lowered limits on short lists and with the
// programs' limits around their edges, for every key order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/orders.h"
#include "toolkit/tree/rank_sort.h"

namespace {

using namespace tree;
using Values = std::vector<std::int32_t>;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The entries as the sort must leave them: made in arrival order, or its
// reverse where a tie goes left, and stably sorted by rank.
std::vector<RankEntry> expectedEntries(const Values& values, const KeyOrder& order) {
  std::vector<RankEntry> entries;
  const std::size_t count = values.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t arrival = order.tieSide == TieSide::TieLeft ? count - 1 - i : i;
    entries.push_back(makeEntry(rankOfValue(order, values[arrival]), static_cast<std::uint32_t>(arrival)));
  }
  std::stable_sort(entries.begin(), entries.end(), [](RankEntry a, RankEntry b) { return rankIn(a) < rankIn(b); });
  return entries;
}

// Empty when the sort agrees with std::stable_sort; else where it first differs.
std::string difference(const Values& values, const KeyOrder& order, const RankSortLimits& limits) {
  const std::vector<RankEntry> expected = expectedEntries(values, order);
  const SortedEntries sorted = sortedEntriesOf(values, order, limits);
  if (sorted.count != expected.size())
    return std::to_string(sorted.count) + " entries, " + std::to_string(expected.size()) + " values";
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (sorted.at[i] != expected[i])
      return "at " + std::to_string(i) + ": rank " + std::to_string(rankIn(sorted.at[i])) + " arrival " +
             std::to_string(arrivalIn(sorted.at[i])) + ", expected rank " + std::to_string(rankIn(expected[i])) +
             " arrival " + std::to_string(arrivalIn(expected[i]));
  return "";
}

using treetest::allOrders;
using treetest::describe;

std::int32_t uniform(std::mt19937& rng, std::int32_t low, std::int32_t high) {
  return std::uniform_int_distribution<std::int32_t>(low, high)(rng);
}

struct Kind {
  const char* name;
  std::function<Values(std::size_t, std::mt19937&)> make;
};

// Values drawn evenly from low to high.
Kind evenlyIn(const char* name, std::int32_t low, std::int32_t high) {
  return {name, [low, high](std::size_t n, std::mt19937& rng) {
            Values v(n);
            for (auto& x : v) x = uniform(rng, low, high);
            return v;
          }};
}

// Inputs for each way of the sort: spreads of the whole range and of a few
// more bits than one digit, most values in one bucket among a few spread out,
// few keys far apart, all equal, sorted but for a few, descending, and the
// extreme values.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      evenlyIn("full range", kMin, kMax),
      evenlyIn("spread of 14 bits", -8192, 8191),
      evenlyIn("spread of 23 bits", 0, (1 << 23) - 1),
      {"skewed: most in a narrow range, a few far",
       [](std::size_t n, std::mt19937& rng) {
         Values v(n);
         for (auto& x : v) x = uniform(rng, 0, 99) == 0 ? uniform(rng, kMin, kMax) : uniform(rng, 1000, 1063);
         return v;
       }},
      {"few keys far apart",
       [](std::size_t n, std::mt19937& rng) {
         static constexpr std::int32_t kKeys[] = {kMin, -1, 0, 7, kMax};
         Values v(n);
         for (auto& x : v) x = kKeys[uniform(rng, 0, 4)];
         return v;
       }},
      {"all equal", [](std::size_t n, std::mt19937& rng) { return Values(n, uniform(rng, kMin, kMax)); }},
      {"sorted with a few out of place",
       [](std::size_t n, std::mt19937& rng) {
         Values v(n);
         for (auto& x : v) x = uniform(rng, kMin, kMax);
         std::sort(v.begin(), v.end());
         for (std::size_t k = 0; k < 1 + n / 100 && n > 0; ++k)
           std::swap(v[static_cast<std::size_t>(uniform(rng, 0, static_cast<std::int32_t>(n - 1)))],
                     v[static_cast<std::size_t>(uniform(rng, 0, static_cast<std::int32_t>(n - 1)))]);
         return v;
       }},
      {"descending",
       [](std::size_t n, std::mt19937& rng) {
         Values v(n);
         for (auto& x : v) x = uniform(rng, kMin, kMax);
         std::sort(v.begin(), v.end(), std::greater<>());
         return v;
       }},
      {"extremes",
       [](std::size_t n, std::mt19937& rng) {
         Values v(n);
         for (auto& x : v) x = uniform(rng, 0, 1) == 0 ? kMin + uniform(rng, 0, 3) : kMax - uniform(rng, 0, 3);
         return v;
       }},
  };
  return all;
}

// Lowered limits take every way with short lists: buckets from 64 entries on,
// of which those over 16 are sorted on their own.
TEST(RankSort, AgreesWithAStableSortOnEveryWay) {
  const RankSortLimits lowered{.bucketsFrom = 64, .inCacheUpTo = 16};
  std::mt19937 rng(41);
  for (const KeyOrder& order : allOrders())
    for (const Kind& kind : kinds())
      for (const std::size_t n : {0UL, 1UL, 2UL, 15UL, 63UL, 64UL, 65UL, 300UL, 2049UL, 20000UL}) {
        const Values values = kind.make(n, rng);
        ASSERT_EQ(difference(values, order, lowered), "") << describe(order) << ", " << kind.name << ", " << n;
        ASSERT_EQ(difference(values, order, {}), "") << describe(order) << ", " << kind.name << ", " << n;
      }
}

// Buckets around the size that is finished in the caches: 32 buckets of
// about `inCacheUpTo` entries each, some just under and some just over.
TEST(RankSort, AgreesWithAStableSortAroundTheBucketsInTheCaches) {
  std::mt19937 rng(43);
  for (const std::size_t inCache : {100UL, 128UL, 129UL})
    for (const KeyOrder& order : {KeyOrder{Value, Direction::Ascending, TieSide::TieRight},
                                  KeyOrder{Value, Direction::Descending, TieSide::TieLeft}}) {
      const RankSortLimits limits{.bucketsFrom = 1, .inCacheUpTo = inCache};
      // 2048 buckets of the whole range, each as likely as the others.
      const Values values = kinds()[0].make(2048 * inCache, rng);
      ASSERT_EQ(difference(values, order, limits), "") << describe(order) << ", in cache up to " << inCache;
    }
}

// The programs' own limits, on lists around the length from which they bucket.
TEST(RankSort, AgreesWithAStableSortAroundTheProgramsLimits) {
  const RankSortLimits limits;
  std::mt19937 rng(47);
  for (const std::size_t n : {limits.bucketsFrom - 1, limits.bucketsFrom, limits.bucketsFrom + 1})
    for (const Kind& kind : {kinds()[0], kinds()[3], kinds()[6]}) {
      const Values values = kind.make(n, rng);
      for (const KeyOrder& order : {KeyOrder{Value, Direction::Ascending, TieSide::TieRight},
                                    KeyOrder{Value, Direction::Descending, TieSide::TieLeft}})
        ASSERT_EQ(difference(values, order, limits), "") << describe(order) << ", " << kind.name << ", " << n;
    }
}

}  // namespace
