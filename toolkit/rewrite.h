// Pieces that several search-tree rewrite programs share: reading a counted
// list into a search tree and the in-order prefix-sum rewrite.
#pragma once

#include <cstdint>

#include "toolkit/arena.h"
#include "toolkit/arith.h"
#include "toolkit/input.h"
#include "toolkit/node.h"
#include "toolkit/search_tree.h"
#include "toolkit/walk.h"

namespace tree {

// Reads a counted list, inserting each value right after it is read, and
// returns the root: the tree the plain descent of `dodaj` builds, in
// logarithmic time per value whatever the input order.
inline Node* readSearchTree(Arena& arena, Input& in, const KeyOrder& order) {
  SearchTreeIndex tree;
  readCounted(in, [&](std::int32_t value) { dodaj(arena, tree, value, order); });
  return tree.root;
}

// Every value becomes the running sum of the values before it in order; the
// sum goes on from `sum` and is left there, wrapped at 32 bits.
inline void replaceByPrefixSums(Node* root, std::int32_t& sum) {
  inOrder(root, [&sum](Node& node) {
    const std::int32_t old = node.val;
    node.val = sum;
    sum = wrappingAdd(sum, old);
  });
}

}  // namespace tree
