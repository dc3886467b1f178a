// The two sides of a node, so that each mirror-image step of a tree
// algorithm is written once, driven by a side; and what both AVL insertions'
// descents share: the bound on the height, which sizes their paths, and the
// prefetch of both children.
#pragma once

#include <cstdint>

namespace tree {

enum class Side : std::uint8_t { Left, Right };

constexpr Side opposite(Side side) { return side == Side::Left ? Side::Right : Side::Left; }

// The child link on `side`, for any record with `left` and `right`; lets each
// mirror-image step be written once.
template <class Record>
constexpr auto& child(Record& node, Side side) {
  return side == Side::Left ? node.left : node.right;
}

// Starts loading both children of a node the descent has reached, before it
// knows which one it takes: the right one is then on its way a comparison and
// a mispredicted branch sooner, which a descent that misses the cache at
// nearly every level feels at every level.
template <class Record>
inline void prefetchChildren(const Record& node) {
  __builtin_prefetch(node.left);
  __builtin_prefetch(node.right);
}

// An AVL tree of height h holds at least F(h + 2) - 1 records (F the
// Fibonacci numbers, F(1) = F(2) = 1), and F(94) - 1 already exceeds the
// bytes of a 64-bit address space, so no tree in memory is higher than 91.
inline constexpr int kMaxAvlHeight = 91;

}  // namespace tree
