// Listings of a tree's values, one record after another: for any record with
// `val`, `left` and `right`, walked with the toolkit's iterative walks, and
// for a tree held by its in-order (InOrderTree, tree/search_tree.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolkit/run/output.h"
#include "toolkit/tree/search_tree.h"
#include "toolkit/tree/walk.h"

namespace tree {

// Writes `value` between `before` and `after`, with one check of the room in
// the buffer for all three. The texts are a few bytes at most.
inline void writeIntBetween(Output& out, std::string_view before, std::int32_t value, std::string_view after) {
  char* const start = reserve(out, before.size() + kLongestInt + after.size());
  char* place = start;
  for (const char c : before) *place++ = c;
  place = formatInt(place, value);
  for (const char c : after) *place++ = c;
  out.used += static_cast<std::size_t>(place - start);
}

// Each value in pre-order, written between `before` and `after`.
template <class Record>
void listPreOrder(Output& out, Record* root, std::string_view before, std::string_view after) {
  preOrder(root, [&](Record& node) { writeIntBetween(out, before, node.val, after); });
}

// Each value in order, followed by `after`.
template <class Record>
void listInOrder(Output& out, Record* root, std::string_view after) {
  inOrder(root, [&](Record& node) { writeIntBetween(out, {}, node.val, after); });
}

// The values of a tree held by its in-order, listed in pre-order between
// `before` and `after`. They are first put in pre-order in the tree's listing
// room, each store independent of the others, so the memory serves many at
// once where a walk would wait on every link in turn; the listing then reads
// them in sequence.
inline void listPreOrder(Output& out, const InOrderTree& tree, std::string_view before, std::string_view after) {
  std::int32_t* const listed = tree.listingRoom.data();
  for (std::size_t i = 0; i < tree.count; ++i) listed[tree.preOrder[i]] = tree.values[i];
  for (std::size_t i = 0; i < tree.count; ++i) writeIntBetween(out, before, listed[i], after);
}

}  // namespace tree
