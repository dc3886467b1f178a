#include "toolkit/search_tree.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tree {
namespace {

// A value's place in the sort: its rank in the upper half, the position at
// which it arrived in the lower. Ranks compare as unsigned numbers in the
// tree's in-order: flipping the sign bit orders signed keys, flipping the
// rest as well reverses them for a descending order.
using Entry = std::uint64_t;

std::uint32_t rankOf(const KeyOrder& order, std::int32_t value) {
  const std::uint32_t key = static_cast<std::uint32_t>(keyOf(order, value)) ^ 0x8000'0000U;
  return order.direction == Direction::Ascending ? key : ~key;
}

// Under the Value key rule the rank alone gives the value back.
std::int32_t valueOfRank(const KeyOrder& order, std::uint32_t rank) {
  const std::uint32_t key = order.direction == Direction::Ascending ? rank : ~rank;
  return static_cast<std::int32_t>(key ^ 0x8000'0000U);
}

std::uint32_t rankOf(Entry entry) { return static_cast<std::uint32_t>(entry >> 32); }
std::uint32_t arrivalOf(Entry entry) { return static_cast<std::uint32_t>(entry); }
Entry entryOf(std::uint32_t rank, std::uint32_t arrival) { return (Entry{rank} << 32) | arrival; }

// While the tree is linked, an entry of the stack of waiting records holds the
// record's place in the array in place of the rank.
std::size_t placeOf(Entry entry) { return rankOf(entry); }

struct Entries {
  std::unique_ptr<Entry[]> at;
  std::size_t count = 0;
  std::uint32_t lowestRank = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t highestRank = 0;
};

// Every value's entry, in the order equal keys take in in-order: arrival order
// when a tie goes right, the reverse when it goes left.
Entries entriesOf(std::span<const std::int32_t> values, const KeyOrder& order) {
  assert(values.size() <= std::numeric_limits<std::uint32_t>::max());
  Entries entries;
  entries.at = std::make_unique_for_overwrite<Entry[]>(values.size());
  entries.count = values.size();
  const bool reversed = order.tieSide == TieSide::TieLeft;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t arrival = reversed ? values.size() - 1 - i : i;
    const std::uint32_t rank = rankOf(order, values[arrival]);
    entries.lowestRank = std::min(entries.lowestRank, rank);
    entries.highestRank = std::max(entries.highestRank, rank);
    entries.at[i] = entryOf(rank, static_cast<std::uint32_t>(arrival));
  }
  return entries;
}

// Sorts by rank and keeps equal ranks in the order they came: a stable radix
// sort of the ranks less the lowest one, in as few passes of at most 11 bits
// as the spread of the ranks needs.
void sortByRank(Entries& entries) {
  constexpr int kMostDigitBits = 11;
  const auto bits = static_cast<int>(std::bit_width(entries.highestRank - entries.lowestRank));
  const int passes = (bits + kMostDigitBits - 1) / kMostDigitBits;
  if (passes == 0) return;
  const int digitBits = (bits + passes - 1) / passes;
  const std::size_t digitValues = std::size_t{1} << digitBits;
  const auto digitOf = [&](Entry entry, int pass) {
    return static_cast<std::size_t>((rankOf(entry) - entries.lowestRank) >> (pass * digitBits)) & (digitValues - 1);
  };

  // How often each digit occurs, for every pass at once; on the heap, since a
  // run may have little stack.
  std::vector<std::size_t> counts(static_cast<std::size_t>(passes) * digitValues, 0);
  for (std::size_t i = 0; i < entries.count; ++i)
    for (int pass = 0; pass < passes; ++pass)
      ++counts[static_cast<std::size_t>(pass) * digitValues + digitOf(entries.at[i], pass)];

  auto sorted = std::make_unique_for_overwrite<Entry[]>(entries.count);
  for (int pass = 0; pass < passes; ++pass) {
    std::size_t* next = counts.data() + static_cast<std::size_t>(pass) * digitValues;  // each digit's next place
    std::size_t place = 0;
    for (std::size_t digit = 0; digit < digitValues; ++digit) place += std::exchange(next[digit], place);
    for (std::size_t i = 0; i < entries.count; ++i) {
      const Entry entry = entries.at[i];
      sorted[next[digitOf(entry, pass)]++] = entry;
    }
    entries.at.swap(sorted);
  }
}

// Under TieReject only the first arrival of each key is inserted.
void keepFirstOfEachRank(Entries& entries) {
  std::size_t kept = 1;
  for (std::size_t i = 1; i < entries.count; ++i)
    if (rankOf(entries.at[i]) != rankOf(entries.at[kept - 1])) entries.at[kept++] = entries.at[i];
  entries.count = kept;
}

// The entries of the values that the insertions keep, in the tree's in-order.
Entries sortedEntries(std::span<const std::int32_t> values, const KeyOrder& order) {
  Entries entries = entriesOf(values, order);
  if (entries.count == 0) return entries;
  sortByRank(entries);
  if (order.tieSide == TieSide::TieReject) keepFirstOfEachRank(entries);
  return entries;
}

// Whether an entry may come right before another in the tree's in-order:
// ranks rise, and equal ranks, which only TieReject forbids, stand in the
// order their tie side gives them.
[[maybe_unused]] bool comesBefore(const KeyOrder& order, Entry before, Entry after) {
  if (rankOf(before) != rankOf(after)) return rankOf(before) < rankOf(after);
  if (order.tieSide == TieSide::TieReject) return false;
  return (arrivalOf(before) < arrivalOf(after)) == (order.tieSide == TieSide::TieRight);
}

// Makes and links the records of sorted entries in one pass in in-order. A
// record's parent is whichever of its nearest earlier arrivals on either side
// came later. The records still waiting for a right child form a stack,
// arrivals rising to the top: a new record takes the ones that came after it
// as its left subtree and hangs from the one left on top. The stack lives in
// the entries already read. `values` is read only for keys other than Value.
SearchTree linkInOrder(Arena& arena, Entries& entries, std::span<const std::int32_t> values, const KeyOrder& order) {
  const std::size_t count = entries.count;
  if (count == 0) return {};
  auto* records = static_cast<Node*>(arena.allocate(count * sizeof(Node), alignof(Node)));
  const bool valueKeys = order.keyRule.kind == KeyKind::Value;
  Entry* waiting = entries.at.get();  // arrival and place of each waiting record, bottom first
  std::size_t depth = 0;
  Node* root = nullptr;
  [[maybe_unused]] Entry previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Entry entry = entries.at[i];
    const std::uint32_t arrival = arrivalOf(entry);
    const std::int32_t val = valueKeys ? valueOfRank(order, rankOf(entry)) : values[arrival];
    Node* node = ::new (records + i) Node{val, nullptr, nullptr};
    assert(i == 0 || comesBefore(order, previous, entry));
    for (; depth > 0 && arrivalOf(waiting[depth - 1]) > arrival; --depth)
      node->left = records + placeOf(waiting[depth - 1]);
    if (depth > 0)
      records[placeOf(waiting[depth - 1])].right = node;
    else
      root = node;
    waiting[depth++] = entryOf(static_cast<std::uint32_t>(i), arrival);
    previous = entry;
  }
  return {root, {records, count}};
}

}  // namespace

SearchTree buildSearchTree(Arena& arena, std::span<const std::int32_t> values, const KeyOrder& order) {
  Entries entries = sortedEntries(values, order);
  return linkInOrder(arena, entries, values, order);
}

SearchTree readSearchTree(Arena& arena, Input& in, const KeyOrder& order) {
  std::vector<std::int32_t> values;
  readCounted(in, [&values](std::int32_t value) { values.push_back(value); });
  Entries entries = sortedEntries(values, order);
  // A value key gives the value back, so the list can go before the records come.
  if (order.keyRule.kind == KeyKind::Value) std::vector<std::int32_t>().swap(values);
  return linkInOrder(arena, entries, values, order);
}

}  // namespace tree
