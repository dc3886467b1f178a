// The repeat filter's sets of keys (fast/repeat_filter.h) against std::set:
// each holds exactly the keys added, through every growth, with the
// extremes and 0. For the packed set, keys that share one bucket of one line,
// at the first and the last, so that all but a few of them go to the spill
// set; keys at the edges of buckets and with fields of all zeros and all
// ones; and the size it keeps. For the spill set, keys that all hash to one
// line, so that their probes run over many full lines and wrap around the
// last one.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "toolkit/fast/repeat_filter.h"

namespace {

using tree::KeySet;
using tree::SpillSet;
using treetest::keysHashedFrom;
using treetest::keysHomedAt;

// Whether `set` answers for every key added and for `absent` as `added` does.
template <class Set>
void expectSame(const Set& set, const std::set<std::int32_t>& added, const std::vector<std::int32_t>& absent) {
  for (const std::int32_t key : added) ASSERT_TRUE(set.contains(key)) << key << " added but not found";
  for (const std::int32_t key : absent)
    ASSERT_EQ(set.contains(key), added.count(key) == 1) << key << (added.count(key) ? " added" : " never added");
}

// Adds `keys` in order, each not yet in, checking the set against `absent`
// after each addition for which `checkNow` says so.
template <class Set, class CheckNow>
void expectSetOf(Set& set, const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& absent,
                 CheckNow checkNow) {
  std::set<std::int32_t> added;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!added.insert(keys[i]).second) continue;
    set.add(keys[i]);
    if (checkNow(added.size()) || i + 1 == keys.size()) {
      expectSame(set, added, absent);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Every key added and each of `absent`, asked of the packed set after every
// growth (and before it, when the keys before fill it), then of the set
// released and given one key again.
void expectPackedSetOf(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& absent) {
  KeySet set;
  std::size_t lines = 0;
  expectSetOf(set, keys, absent, [&](std::size_t) { return std::exchange(lines, set.lines()) != set.lines(); });
  if (::testing::Test::HasFatalFailure()) return;
  set.release();
  set.add(keys[0]);
  expectSame(set, {keys[0]}, keys);
}

std::vector<std::int32_t> randomKeys(std::mt19937& random, std::size_t count) {
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  std::vector<std::int32_t> keys(count);
  for (std::int32_t& key : keys) key = any(random);
  return keys;
}

std::vector<std::int32_t> joined(std::initializer_list<std::vector<std::int32_t>> parts) {
  std::vector<std::int32_t> all;
  for (const std::vector<std::int32_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<std::int32_t> kExtremes = {INT32_MIN, INT32_MAX, 0, -1, 1, INT32_MIN + 1, INT32_MAX - 1};

TEST(KeySet, HoldsExactlyTheKeysAdded) {
  std::mt19937 random(404);
  const std::vector<std::int32_t> scattered = randomKeys(random, 40000);
  // 400 hashes in a row share a bucket in every set of up to 2^27 / 400
  // lines: from 0, the first bucket of the first line, and up to 2^32 - 1,
  // the last bucket of the last line.
  const std::vector<std::int32_t> alike = joined({keysHashedFrom(0, 400), keysHashedFrom(0U - 400U, 400)});
  const std::vector<std::int32_t> alikeAbsent = joined({keysHashedFrom(400, 50), keysHashedFrom(0U - 450U, 50)});
  // The first and last hash of the buckets of sets the size of those the
  // rows grow through; and hashes whose low bits, the fields a line keeps,
  // are all zeros or all ones at every width.
  std::vector<std::int32_t> edges;
  for (const std::uint64_t lines : {64U, 72U, 81U, 129U, 1000U, 4097U})
    for (std::uint64_t bucket = 0; bucket < lines * KeySet::kBuckets; bucket += 1 + bucket / 3) {
      const auto least = static_cast<std::uint32_t>(((bucket << 27) + lines - 1) / lines);
      edges.push_back(KeySet::keyWithHash(least));
      edges.push_back(KeySet::keyWithHash(least - 1));
    }
  for (std::uint32_t high = 0; high < 1024; high += 7) {
    edges.push_back(KeySet::keyWithHash(high << 21));
    edges.push_back(KeySet::keyWithHash((high << 21) | ((1U << 21) - 1)));
  }
  struct Row {
    const char* name;
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> absent;
  };
  const Row rows[] = {
      {"scattered, through every growth", scattered, joined({kExtremes, randomKeys(random, 2000)})},
      {"the extremes and 0", kExtremes, joined({kExtremes, {2, -2}})},
      {"sharing the last bucket of the last line, then the first of the first", alike, alikeAbsent},
      {"at the edges of buckets and of fields", edges, randomKeys(random, 2000)},
      {"the extremes, keys alike, at the edges and scattered",
       joined({kExtremes, alike, edges, {scattered.begin(), scattered.begin() + 5000}}), alikeAbsent},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Half the keys added, the other half absent, then all of them: a list
    // that turns from repeats to fresh keys and back.
    const std::vector<std::int32_t> firstHalf(row.keys.begin(),
                                              row.keys.begin() + static_cast<std::ptrdiff_t>(row.keys.size() / 2));
    expectPackedSetOf(firstHalf, joined({row.absent, row.keys}));
    expectPackedSetOf(row.keys, joined({row.absent, row.keys}));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Room reserved ahead takes the keys without growing, and keys added past it
// still grow the set.
TEST(KeySet, KeepsItsKeysWhenReservedAheadAndGrownPastIt) {
  std::mt19937 random(5);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  KeySet set;
  std::set<std::int32_t> added;
  for (const std::size_t reserved : {std::size_t{3000}, std::size_t{100}, std::size_t{20000}}) {
    set.reserve(reserved);
    const std::size_t lines = set.lines();
    while (added.size() < reserved) {
      const std::int32_t key = any(random);
      if (added.insert(key).second) set.add(key);
    }
    EXPECT_EQ(set.lines(), lines) << "grown within the room reserved for " << reserved;
    while (added.size() < reserved + 5000) {
      const std::int32_t key = any(random);
      if (added.insert(key).second) set.add(key);
    }
    for (const std::int32_t key : added) ASSERT_TRUE(set.contains(key)) << "reserved " << reserved;
  }
}

// The set's lines take under two and three quarter bytes a key at 2 * 10^5
// and 10^6 keys, where the repeat filter's memory counts, and three and a
// half at fewer: more would take the runs that repeat a few hundred thousand
// values past the memory of the plain insertions.
TEST(KeySet, TakesUnderThreeBytesAKey) {
  // Distinct keys in no order: the multiples of an odd number.
  const auto keyAt = [](std::uint32_t i) { return static_cast<std::int32_t>(i * 2654435761U); };
  KeySet set;
  std::uint32_t added = 0;
  for (const std::uint32_t size : {5000U, 50000U, 200000U, 1000000U}) {
    for (; added < size; ++added) set.add(keyAt(added));
    const double bytes = static_cast<double>(set.lines() * 64) / size;
    EXPECT_LE(bytes, size >= 100000 ? 2.75 : 3.5) << size << " keys";
  }
  for (std::uint32_t i = 0; i < added; ++i) ASSERT_TRUE(set.contains(keyAt(i))) << keyAt(i);
}

TEST(SpillSet, HoldsExactlyTheKeysAdded) {
  std::mt19937 random(404);
  const std::vector<std::int32_t> scattered = randomKeys(random, 40000);
  // Keys homed at the first line and at the last line of sets of up to 2^14
  // slots: hundreds of them fill line after line, from the last line on
  // round to the first.
  const std::size_t lines = (std::size_t{1} << 14) / SpillSet::kLineSlots;
  const std::vector<std::int32_t> alike =
      joined({keysHomedAt(lines - 1, std::size_t{1} << 14, 400), keysHomedAt(0, std::size_t{1} << 14, 400)});
  std::vector<std::int32_t> alikeAbsent = keysHomedAt(lines - 1, std::size_t{1} << 14, 500);
  alikeAbsent.erase(alikeAbsent.begin(), alikeAbsent.begin() + 400);
  struct Row {
    const char* name;
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> absent;
  };
  const Row rows[] = {
      {"scattered, through every growth", scattered, joined({kExtremes, {2}, randomKeys(random, 2000)})},
      {"the extremes and 0", kExtremes, joined({kExtremes, {2}})},
      {"only 0", {0}, joined({kExtremes, {2}})},
      {"all homed at the last line, then all at the first", alike, alikeAbsent},
      {"the extremes, keys alike and scattered keys",
       joined({kExtremes, alike, {scattered.begin(), scattered.begin() + 5000}}), alikeAbsent},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SpillSet set;
    expectSetOf(set, row.keys, joined({row.absent, row.keys}),
                [](std::size_t size) { return std::has_single_bit(size); });
    if (::testing::Test::HasFatalFailure()) return;
    std::set<std::int32_t> visited;
    set.forEach([&](std::int32_t key) { EXPECT_TRUE(visited.insert(key).second) << key << " visited twice"; });
    EXPECT_EQ(visited, std::set<std::int32_t>(row.keys.begin(), row.keys.end()));
  }
}

}  // namespace
