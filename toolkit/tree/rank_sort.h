// The sort behind the whole-list builds of plain search trees (search_tree.h).
//
// Every value gets an entry of 64 bits: the rank of its key in the upper half,
// an unsigned number that rises along the tree's in-order, and the position
// at which it arrived in the lower. The entries are sorted by rank alone, and
// entries of equal rank keep the order they were made in: arrival order, or
// its reverse where a tie goes left.
//
// The sort is a radix sort in as few digits of at most 11 bits as the spread
// of the ranks needs. A pass over an array larger than the caches scatters
// into up to 2048 streams of memory, and three of them over a long random list
// cost more than all the rest of a build. So a long list is scattered once, by
// its highest digit, into buckets that fit the caches, and each bucket is
// finished there by the passes over its other digits before the next one is
// begun. A bucket that the values make too large for the caches (many equal or
// nearby keys among spread-out ones) is sorted on its own in passes out of
// them, as a short list is sorted whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "toolkit/tree/arena.h"
#include "toolkit/tree/order.h"

namespace tree {

using RankEntry = std::uint64_t;

// A value's rank: its key as an unsigned number that rises along the tree's
// in-order. Flipping the sign bit orders signed keys; flipping the rest as
// well reverses them for a descending order.
inline std::uint32_t rankOfValue(const KeyOrder& order, std::int32_t value) {
  const std::uint32_t key = static_cast<std::uint32_t>(keyOf(order, value)) ^ 0x8000'0000U;
  return order.direction == Direction::Ascending ? key : ~key;
}

// Under the Value key rule the rank alone gives the value back.
inline std::int32_t valueOfRank(const KeyOrder& order, std::uint32_t rank) {
  const std::uint32_t key = order.direction == Direction::Ascending ? rank : ~rank;
  return static_cast<std::int32_t>(key ^ 0x8000'0000U);
}

inline RankEntry makeEntry(std::uint32_t rank, std::uint32_t arrival) { return (RankEntry{rank} << 32) | arrival; }
inline std::uint32_t rankIn(RankEntry entry) { return static_cast<std::uint32_t>(entry >> 32); }
inline std::uint32_t arrivalIn(RankEntry entry) { return static_cast<std::uint32_t>(entry); }

// Where the sort changes its way, in entries. The defaults suit the caches of
// the machines the programs run on; the tests lower them to take every way
// with short lists.
struct RankSortLimits {
  // Lists of at least this many entries are scattered into buckets first.
  std::size_t bucketsFrom = std::size_t{1} << 20;
  // A bucket of at most this many entries is finished in the caches: with its
  // scratch, 512 KiB.
  std::size_t inCacheUpTo = std::size_t{1} << 15;
};

struct SortedEntries {
  PageArray<RankEntry> at;     // the entries, in rank order
  PageArray<RankEntry> spare;  // scratch the sort touched (possibly none), kept for the passes after it
  std::size_t count = 0;
};

// The entries of `values`, sorted. Throws std::bad_alloc when memory runs out.
SortedEntries sortedEntriesOf(std::span<const std::int32_t> values, const KeyOrder& order,
                              const RankSortLimits& limits = {});

}  // namespace tree
