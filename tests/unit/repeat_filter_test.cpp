// The repeat filter's set of keys (fast/repeat_filter.h) against std::set:
// it holds exactly the keys added, through every growth, with the extremes,
// the key 0 that its empty slots stand for, and keys that all hash to one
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
using treetest::keysHomedAt;

// Adds `keys` in order, each not yet in, checking after each batch of
// additions that the set answers for every key added and for `absent`.
void expectSetOf(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& absent) {
  KeySet set;
  std::set<std::int32_t> added;
  const auto check = [&] {
    for (const std::int32_t key : added) ASSERT_TRUE(set.contains(key)) << key << " added but not found";
    for (const std::int32_t key : absent)
      ASSERT_EQ(set.contains(key), added.count(key) == 1) << key << (added.count(key) ? " added" : " never added");
  };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!added.insert(keys[i]).second) continue;
    set.add(keys[i]);
    if (std::has_single_bit(added.size()) || i + 1 == keys.size()) {  // around every growth
      check();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // Released, it is empty, and takes keys again.
  set.release();
  set.add(keys[0]);
  for (const std::int32_t key : added) ASSERT_EQ(set.contains(key), key == keys[0]) << key << " after the release";
}

TEST(KeySet, HoldsExactlyTheKeysAdded) {
  std::mt19937 random(404);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  std::vector<std::int32_t> scattered(40000);
  for (std::int32_t& key : scattered) key = any(random);
  std::vector<std::int32_t> extremes = {INT32_MIN, INT32_MAX, 0, -1, 1, INT32_MIN + 1, INT32_MAX - 1};
  const std::vector<std::int32_t> probes = {INT32_MIN, INT32_MAX, 0, -1, 1, 2, INT32_MIN + 1, INT32_MAX - 1};
  // Keys homed at the first line and at the last line of sets of up to 2^14
  // slots: hundreds of them fill line after line, from the last line on
  // round to the first.
  const std::size_t lines = (std::size_t{1} << 14) / KeySet::kLineSlots;
  std::vector<std::int32_t> alikeFirst = keysHomedAt(0, std::size_t{1} << 14, 400);
  std::vector<std::int32_t> alikeLast = keysHomedAt(lines - 1, std::size_t{1} << 14, 400);
  std::vector<std::int32_t> alike = alikeLast;
  alike.insert(alike.end(), alikeFirst.begin(), alikeFirst.end());
  std::vector<std::int32_t> alikeAbsent = keysHomedAt(lines - 1, std::size_t{1} << 14, 500);
  alikeAbsent.erase(alikeAbsent.begin(), alikeAbsent.begin() + 400);
  std::vector<std::int32_t> mixed = extremes;
  mixed.insert(mixed.end(), alike.begin(), alike.end());
  mixed.insert(mixed.end(), scattered.begin(), scattered.begin() + 5000);
  struct Row {
    const char* name;
    const std::vector<std::int32_t>& keys;
    std::vector<std::int32_t> absent;
  };
  std::vector<std::int32_t> scatteredAbsent(probes);
  for (int i = 0; i < 2000; ++i) scatteredAbsent.push_back(any(random));
  const Row rows[] = {
      {"scattered, through every growth", scattered, scatteredAbsent},
      {"the extremes and 0", extremes, probes},
      {"all homed at the last line, then all at the first", alike, alikeAbsent},
      {"the extremes, keys alike and scattered keys", mixed, alikeAbsent},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::int32_t> absent = row.absent;
    absent.insert(absent.end(), row.keys.begin(), row.keys.end());
    expectSetOf(row.keys, absent);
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
    while (added.size() < reserved + 5000) {
      const std::int32_t key = any(random);
      if (added.insert(key).second) set.add(key);
    }
    for (const std::int32_t key : added) ASSERT_TRUE(set.contains(key)) << "reserved " << reserved;
  }
}

}  // namespace
