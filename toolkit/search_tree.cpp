#include "toolkit/search_tree.h"

#include <array>
#include <cassert>
#include <cstddef>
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

std::uint32_t rankOf(Entry entry) { return static_cast<std::uint32_t>(entry >> 32); }
std::uint32_t arrivalOf(Entry entry) { return static_cast<std::uint32_t>(entry); }
Entry entryOf(std::uint32_t rank, std::uint32_t arrival) { return (Entry{rank} << 32) | arrival; }

// While the tree is linked, an entry of the stack of waiting records holds the
// record's place in the array in place of the rank.
std::size_t placeOf(Entry entry) { return rankOf(entry); }

// The rank is sorted a byte at a time, least significant first.
constexpr int kRankBytes = 4;
constexpr std::size_t kByteValues = 256;
using ByteCounts = std::array<std::array<std::size_t, kByteValues>, kRankBytes>;

std::size_t rankByte(Entry entry, int byte) { return static_cast<std::size_t>(entry >> (32 + 8 * byte)) & 0xFF; }

struct Entries {
  std::unique_ptr<Entry[]> at;
  std::size_t count = 0;
};

// Every value's entry, in the order equal keys take in in-order: arrival order
// when a tie goes right, the reverse when it goes left. `counts` receives how
// often each byte of the rank occurs, for the sort.
Entries entriesOf(std::span<const std::int32_t> values, const KeyOrder& order, ByteCounts& counts) {
  Entries entries{std::make_unique_for_overwrite<Entry[]>(values.size()), values.size()};
  const bool reversed = order.tieSide == TieSide::TieLeft;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t arrival = reversed ? values.size() - 1 - i : i;
    const Entry entry = entryOf(rankOf(order, values[arrival]), static_cast<std::uint32_t>(arrival));
    for (int byte = 0; byte < kRankBytes; ++byte) ++counts[static_cast<std::size_t>(byte)][rankByte(entry, byte)];
    entries.at[i] = entry;
  }
  return entries;
}

// Sorts by rank and keeps equal ranks in the order they came: a stable radix
// sort, which skips a byte that every entry shares.
void sortByRank(Entries& entries, ByteCounts& counts) {
  std::unique_ptr<Entry[]> sorted;  // the other buffer, made on the first pass that moves anything
  for (int byte = 0; byte < kRankBytes; ++byte) {
    std::array<std::size_t, kByteValues>& next =
        counts[static_cast<std::size_t>(byte)];  // becomes each byte's next place
    if (next[rankByte(entries.at[0], byte)] == entries.count) continue;
    if (!sorted) sorted = std::make_unique_for_overwrite<Entry[]>(entries.count);
    std::size_t place = 0;
    for (std::size_t& count : next) place += std::exchange(count, place);
    for (std::size_t i = 0; i < entries.count; ++i) {
      const Entry entry = entries.at[i];
      sorted[next[rankByte(entry, byte)]++] = entry;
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

// Whether two records next to each other in in-order stand where the descent
// puts them: the one that came later on the side of the other it is sent to.
[[maybe_unused]] bool neighboursInSearchOrder(const KeyOrder& order, std::int32_t before, std::int32_t after,
                                              bool afterCameLater) {
  if (order.tieSide == TieSide::TieReject && sameKey(order, before, after)) return false;
  return afterCameLater ? !goesLeft(order, after, before) : goesLeft(order, before, after);
}

}  // namespace

SearchTree buildSearchTree(Arena& arena, std::span<const std::int32_t> values, const KeyOrder& order) {
  if (values.empty()) return {};
  ByteCounts counts{};
  Entries entries = entriesOf(values, order, counts);
  sortByRank(entries, counts);
  if (order.tieSide == TieSide::TieReject) keepFirstOfEachRank(entries);

  // One pass in in-order. A record's parent is whichever of its nearest
  // earlier arrivals on either side came later. The records still waiting for
  // a right child form a stack, arrivals rising to the top: a new record takes
  // the ones that came after it as its left subtree and hangs from the one
  // left on top. The stack lives in the entries already read.
  const std::size_t count = entries.count;
  auto* records = static_cast<Node*>(arena.allocate(count * sizeof(Node), alignof(Node)));
  Entry* waiting = entries.at.get();  // arrival and place of each waiting record, bottom first
  std::size_t depth = 0;
  Node* root = nullptr;
  [[maybe_unused]] std::uint32_t previousArrival = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t arrival = arrivalOf(entries.at[i]);
    Node* node = ::new (records + i) Node{values[arrival], nullptr, nullptr};
    assert(i == 0 || neighboursInSearchOrder(order, records[i - 1].val, node->val, arrival > previousArrival));
    for (; depth > 0 && arrivalOf(waiting[depth - 1]) > arrival; --depth)
      node->left = records + placeOf(waiting[depth - 1]);
    if (depth > 0)
      records[placeOf(waiting[depth - 1])].right = node;
    else
      root = node;
    waiting[depth++] = entryOf(static_cast<std::uint32_t>(i), arrival);
    previousArrival = arrival;
  }
  return {root, {records, count}};
}

SearchTree readSearchTree(Arena& arena, Input& in, const KeyOrder& order) {
  std::vector<std::int32_t> values;
  readCounted(in, [&values](std::int32_t value) { values.push_back(value); });
  return buildSearchTree(arena, values, order);
}

}  // namespace tree
