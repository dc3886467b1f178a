#include "toolkit/tree/search_tree.h"

#include <cassert>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "toolkit/tree/rank_sort.h"

namespace tree {
namespace {

// A value's place in the sort (tree/rank_sort.h): its rank in the upper half,
// the position at which it arrived in the lower.
using Entry = RankEntry;

// The passes that link the tree keep a stack of records in the entries
// already read. A stack entry holds the record's place in in-order where a
// sorted entry holds its rank, and its arrival in the same bits.
Entry stackEntry(std::size_t place, std::uint32_t arrival) {
  return makeEntry(static_cast<std::uint32_t>(place), arrival);
}
std::size_t placeIn(Entry stacked) { return static_cast<std::uint32_t>(stacked >> 32); }

// The pages of a run's arrays (Pages, tree/arena.h). The sort's entries and
// its scratch (tree/rank_sort.cpp) are on large pages; so are the places,
// which a listing scatters into over all of them. The list read, the values
// in in-order and the shape are written and read in sequence, or a few places
// away along the in-order: small pages, which a virtual machine whose host
// takes idle memory back gives about three times faster than fresh large ones.
constexpr Pages kScatteredPages = Pages::Large;
constexpr Pages kSequencePages = Pages::Small;

// Under TieReject only the first arrival of each key is inserted.
void keepFirstOfEachRank(SortedEntries& entries) {
  std::size_t kept = 1;
  for (std::size_t i = 1; i < entries.count; ++i)
    if (rankIn(entries.at[i]) != rankIn(entries.at[kept - 1])) entries.at[kept++] = entries.at[i];
  entries.count = kept;
}

// The entries of `values` brought into the tree's in-order, less the values
// that the insertions refuse.
SortedEntries sortIntoInOrder(std::span<const std::int32_t> values, const KeyOrder& order) {
  SortedEntries entries = sortedEntriesOf(values, order);
  if (entries.count > 0 && order.tieSide == TieSide::TieReject) keepFirstOfEachRank(entries);
  return entries;
}

// Whether an entry may come right before another in the tree's in-order:
// ranks rise, and equal ranks, which only TieReject forbids, stand in the
// order their tie side gives them.
[[maybe_unused]] bool comesBefore(const KeyOrder& order, Entry before, Entry after) {
  if (rankIn(before) != rankIn(after)) return rankIn(before) < rankIn(after);
  if (order.tieSide == TieSide::TieReject) return false;
  return (arrivalIn(before) < arrivalIn(after)) == (order.tieSide == TieSide::TieRight);
}

// The value of a sorted entry. `values` is read only for keys other than Value.
std::int32_t valueIn(Entry entry, std::span<const std::int32_t> values, const KeyOrder& order) {
  return order.keyRule.kind == KeyKind::Value ? valueOfRank(order, rankIn(entry)) : values[arrivalIn(entry)];
}

// Makes and links the records of sorted entries in one pass in in-order. A
// record's parent is whichever of its nearest earlier arrivals on either side
// came later. The records still waiting for a right child form a stack,
// arrivals rising to the top: a new record takes the ones that came after it
// as its left subtree and hangs from the one left on top.
SearchTree linkInOrder(Arena& arena, SortedEntries& entries, std::span<const std::int32_t> values,
                       const KeyOrder& order) {
  const std::size_t count = entries.count;
  if (count == 0) return {};
  auto* records = static_cast<Node*>(arena.allocate(count * sizeof(Node), alignof(Node)));
  // The stack lives in the entries already read: it never holds more records
  // than have been made, so its top is at most the entry just read.
  Entry* waiting = entries.at.data();
  std::size_t depth = 0;
  Node* root = nullptr;
  [[maybe_unused]] Entry previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Entry entry = entries.at[i];
    const std::uint32_t arrival = arrivalIn(entry);
    Node* node = ::new (records + i) Node{valueIn(entry, values, order), nullptr, nullptr};
    assert(i == 0 || comesBefore(order, previous, entry));
    for (; depth > 0 && arrivalIn(waiting[depth - 1]) > arrival; --depth)
      node->left = records + placeIn(waiting[depth - 1]);
    if (depth > 0)
      records[placeIn(waiting[depth - 1])].right = node;
    else
      root = node;
    assert(depth <= i);
    waiting[depth++] = stackEntry(i, arrival);
    previous = entry;
  }
  return {root, {records, count}};
}

// The arrival a stack of either pass holds.
std::uint32_t arrivalOf(std::uint32_t arrival) { return arrival; }
std::uint32_t arrivalOf(Entry stacked) { return arrivalIn(stacked); }

// The depth of a stack whose arrivals rise to the top once every arrival
// later than `arrival` is popped. Up to four pops take no branch on the
// arrivals: the exit of a loop that pops one at a time, which no predictor
// foresees, cost a third of each pass over the sorted entries.
template <class Stacked>
std::size_t depthAfterPopping(const Stacked* stack, std::size_t depth, std::uint32_t arrival) {
  if (depth >= 4) {
    const auto later = static_cast<std::size_t>(arrivalOf(stack[depth - 1]) > arrival) +
                       static_cast<std::size_t>(arrivalOf(stack[depth - 2]) > arrival) +
                       static_cast<std::size_t>(arrivalOf(stack[depth - 3]) > arrival) +
                       static_cast<std::size_t>(arrivalOf(stack[depth - 4]) > arrival);
    depth -= later;
    if (later < 4) return depth;
  }
  while (depth > 0 && arrivalOf(stack[depth - 1]) > arrival) --depth;
  return depth;
}

// The same tree by its in-order. A record's pre-order place is where its
// subtree starts in in-order, plus the number of its ancestors that come after
// it in in-order (each is listed before it, and nothing else after it is): its
// nearest later record that arrived earlier, that one's, and so on. The first
// pass, from the right, counts those on a stack of arrivals; the second, from
// the left, finds where each subtree starts, one past the nearest earlier
// record that arrived earlier, on the stack that linkInOrder keeps.
InOrderTree inOrderTreeOf(SortedEntries& entries, std::span<const std::int32_t> values, const KeyOrder& order,
                          PageArray<std::int32_t> spareValues, InOrderLinks links) {
  const std::size_t count = entries.count;
  InOrderTree tree;
  tree.count = count;
  if (count == 0) return tree;
  // The sort's scratch, as far as it had one, holds the places and, behind
  // them, the first pass's stack and later the listing room; the list read,
  // when it is no longer needed, the values. Pages already touched cost no
  // fault and no zeroing.
  tree.preOrder = std::move(entries.spare).reuseAs<std::uint32_t>();
  tree.preOrder.reserve(2 * count);
  // Signed and unsigned forms of a type may name the same memory.
  tree.listingRoom = {reinterpret_cast<std::int32_t*>(tree.preOrder.data() + count), count};
  tree.values = std::move(spareValues);
  if (tree.values.data() == nullptr) tree.values = PageArray<std::int32_t>(count, kSequencePages);
  tree.values.reserve(count);
  std::uint32_t* const later =
      tree.preOrder.data() + count;  // arrivals of the ancestors after the record, nearest on top
  std::size_t depth = 0;
  for (std::size_t i = count; i-- > 0;) {
    const std::uint32_t arrival = arrivalIn(entries.at[i]);
    depth = depthAfterPopping(later, depth, arrival);
    tree.preOrder[i] = static_cast<std::uint32_t>(depth);
    later[depth++] = arrival;
  }
  const bool linked = links == InOrderLinks::With;
  if (linked) {
    tree.subtreeStart = PageArray<std::uint32_t>(count, kSequencePages);
    tree.rightChild = PageArray<std::uint32_t>(count, kSequencePages);
  }
  Entry* waiting = entries.at.data();  // as in linkInOrder: depth <= i
  depth = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Entry entry = entries.at[i];
    const std::uint32_t arrival = arrivalIn(entry);
    tree.values[i] = valueIn(entry, values, order);
    depth = depthAfterPopping(waiting, depth, arrival);
    const auto start = static_cast<std::uint32_t>(depth > 0 ? placeIn(waiting[depth - 1]) + 1 : 0);
    tree.preOrder[i] += start;
    if (linked) {
      // The record on top takes this one as its right child until a later one takes its place.
      tree.subtreeStart[i] = start;
      tree.rightChild[i] = static_cast<std::uint32_t>(count);
      if (depth > 0) tree.rightChild[placeIn(waiting[depth - 1])] = static_cast<std::uint32_t>(i);
    }
    assert(depth <= i);
    waiting[depth++] = stackEntry(i, arrival);
  }
  return tree;
}

// The values of a counted list, in pages that grow as they arrive. Under the
// Value key they are read in sequence only (the ranks give them back), so
// small pages; under another key, by arrival, out of sequence, large ones.
PageVector<std::int32_t> readValues(Input& in, const KeyOrder& order) {
  PageVector<std::int32_t> values{
      PageArray<std::int32_t>(order.keyRule.kind == KeyKind::Value ? kSequencePages : kScatteredPages)};
  readCounted(in, [&values](std::int32_t value) { values.push_back(value); });
  return values;
}

// The sorted entries of values read; a value key gives the value back, so the
// list goes before the tree needs memory of its own.
SortedEntries sortedEntriesOfRead(PageVector<std::int32_t>& values, const KeyOrder& order) {
  SortedEntries entries = sortIntoInOrder({values.data(), values.size()}, order);
  if (order.keyRule.kind == KeyKind::Value) values = PageVector<std::int32_t>();
  entries.spare.release();  // the records need fresh memory of their own
  return entries;
}

}  // namespace

SearchTree buildSearchTree(Arena& arena, std::span<const std::int32_t> values, const KeyOrder& order) {
  SortedEntries entries = sortIntoInOrder(values, order);
  entries.spare.release();
  return linkInOrder(arena, entries, values, order);
}

SearchTree readSearchTree(Arena& arena, Input& in, const KeyOrder& order) {
  PageVector<std::int32_t> values = readValues(in, order);
  SortedEntries entries = sortedEntriesOfRead(values, order);
  return linkInOrder(arena, entries, {values.data(), values.size()}, order);
}

InOrderTree buildInOrderTree(std::span<const std::int32_t> values, const KeyOrder& order, InOrderLinks links) {
  SortedEntries entries = sortIntoInOrder(values, order);
  return inOrderTreeOf(entries, values, order, {}, links);
}

InOrderTree readInOrderTree(Input& in, const KeyOrder& order, InOrderLinks links) {
  PageVector<std::int32_t> values = readValues(in, order);
  const std::span<const std::int32_t> read{values.data(), values.size()};
  SortedEntries entries = sortIntoInOrder(read, order);
  // A value key gives the value back, so the list's pages can take the values in in-order.
  PageArray<std::int32_t> spare =
      order.keyRule.kind == KeyKind::Value ? std::move(values.at) : PageArray<std::int32_t>();
  return inOrderTreeOf(entries, read, order, std::move(spare), links);
}

// A record's left child is the root of the range from where its subtree
// starts up to it. The records of that range whose subtree starts at the same
// place are its left spine, of which the root comes last in in-order: so the
// latest record seen with that start is the left child.
InOrderRecords recordsOf(Arena& arena, const InOrderTree& tree) {
  const std::size_t count = tree.count;
  if (count == 0) return {};
  assert(tree.subtreeStart.capacity() >= count && tree.rightChild.capacity() >= count);
  auto* const records = static_cast<Node*>(arena.allocate(count * sizeof(Node), alignof(Node)));
  std::vector<std::uint32_t> latestStartingAt(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t start = tree.subtreeStart[i];
    const std::uint32_t right = tree.rightChild[i];
    Node* const left = start < i ? &records[latestStartingAt[start]] : nullptr;
    ::new (&records[i]) Node{tree.values[i], left, right == count ? nullptr : &records[right]};
    latestStartingAt[start] = static_cast<std::uint32_t>(i);
  }
  return {records, &records[latestStartingAt[0]]};
}

void copyValues(const InOrderTree& tree, const InOrderRecords& records) {
  for (std::size_t i = 0; i < tree.count; ++i) records.records[i].val = tree.values[i];
}

}  // namespace tree
