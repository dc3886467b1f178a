// The three tree records, their creation, and plain search-tree insertion.
//
// Invariants, for trees built only by the insertions of this toolkit:
// - Node: a plain search tree by the program's KeyOrder, never rebalanced.
// - BalanceNode: `bal` is the depth of the right subtree minus the depth of the
//   left subtree, exactly, and lies in -1..1 (see avl/balance.h).
// - HeightNode: `h` is the height of the subtree rooted here, a leaf having 1,
//   exactly, and the two children's heights differ by at most 1; `tilt` is
//   that difference, left less right (avl/height.h).
// Every record is linked from exactly one place (the root variable or one
// child link); nothing is shared and there are no cycles.
#pragma once

#include <cstdint>

#include "toolkit/tree/arena.h"
#include "toolkit/tree/order.h"

namespace tree {

struct Node {
  std::int32_t val;
  Node* left;
  Node* right;
};

struct BalanceNode {
  std::int32_t val;
  std::int32_t bal;
  BalanceNode* left;
  BalanceNode* right;
};

// A height and a tilt each fit in a byte: no AVL tree in memory is higher
// than 91 (avl/links.h), and a tilt is -1..1 between insertions.
using AvlHeight = std::int8_t;
using Tilt = std::int8_t;

// The tilt beside the height spares the height climb a load of the sibling
// it never passed, in the four bytes an int32_t height took.
struct HeightNode {
  std::int32_t val;
  AvlHeight h;
  Tilt tilt;
  HeightNode* left;
  HeightNode* right;
};

inline Node* noviCvor(Arena& arena, std::int32_t val) {
  Node* node = makeRecord<Node>(arena);
  node->val = val;
  return node;
}

inline BalanceNode* novi(Arena& arena, std::int32_t val) {
  BalanceNode* node = makeRecord<BalanceNode>(arena);
  node->val = val;
  return node;
}

inline HeightNode* alociraj(Arena& arena, std::int32_t val) {
  HeightNode* node = makeRecord<HeightNode>(arena);
  node->val = val;
  node->h = 1;
  return node;
}

// Plain insertion, link shape: descends from the link `*link` by `order` and
// stores a new leaf in the empty link it reaches. Under TieReject a value whose
// key is already on its path is dropped and no record is made. The descent is
// a loop, so a tree as high as the number of values costs no stack. It defines
// what a plain tree is; the programs build the same tree from a whole list at
// once (tree/search_tree.h). Returns where the value went, for a trace of the
// insertions (show/steps.h).
struct Place {
  Node** link;   // the link that holds the new record; null when TieReject turned the value away
  Node* parent;  // the record `link` belongs to, null for the root's; for a refused value, the one of equal key
};

inline Place dodaj(Arena& arena, Node** link, std::int32_t val, const KeyOrder& order) {
  const std::int32_t key = keyOf(order, val);
  Node* parent = nullptr;
  while (Node* node = *link) {
    const std::int32_t nodeKey = keyOf(order, node->val);
    if (order.tieSide == TieSide::TieReject && key == nodeKey) return {nullptr, node};
    parent = node;
    link = keyGoesLeft(order, key, nodeKey) ? &node->left : &node->right;
  }
  *link = noviCvor(arena, val);
  return {link, parent};
}

// Plain insertion, returning shape: the same tree as the link shape; returns
// the subtree's root, which is the new record when `root` was empty.
inline Node* dodaj(Arena& arena, Node* root, std::int32_t val, const KeyOrder& order) {
  dodaj(arena, &root, val, order);
  return root;
}

}  // namespace tree
