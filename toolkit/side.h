// The two sides of a node, so that each mirror-image step of a tree
// algorithm is written once, driven by a side; and the bound on the height of
// an AVL tree, which sizes the insertions' paths.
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

// An AVL tree of height h holds at least F(h + 2) - 1 records (F the
// Fibonacci numbers, F(1) = F(2) = 1), and F(94) - 1 already exceeds the
// bytes of a 64-bit address space, so no tree in memory is higher than 91.
inline constexpr int kMaxAvlHeight = 91;

}  // namespace tree
