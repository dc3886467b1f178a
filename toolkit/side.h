// The two sides of a node, so that each mirror-image step of a tree
// algorithm is written once, driven by a side.
#pragma once

#include <cstdint>

namespace tree {

enum class Side : std::uint8_t { Left, Right };

constexpr Side opposite(Side side) { return side == Side::Left ? Side::Right : Side::Left; }

// The child link on `side`, for any record with `left` and `right`.
template <class Record>
constexpr auto& child(Record& node, Side side) {
  return side == Side::Left ? node.left : node.right;
}

}  // namespace tree
