// Plain search-tree insertion in logarithmic time, whatever the input order.
//
// The tree is exactly the one the descent of `dodaj` (node.h) builds under the
// same KeyOrder, made of the same Node records; only the way to the empty link
// differs. A new record always hangs from its in-order neighbour: its
// predecessor's empty right link if that one is empty, else its successor's
// empty left link (the two are adjacent in in-order, so one of them is the
// other's ancestor and the lower one has the free link). An ordered index of
// the keys finds both neighbours without walking the tree, so sorted input,
// which makes the tree a chain, costs no more per value than random input.
//
// Invariants of the index, between insertions:
// - It holds one entry per distinct key in the tree, in the tree's in-order,
//   with the first and the last record of that key in in-order.
// - Entries live in leaves of KeyLeaf; a leaf is linked to its in-order
//   neighbours, and above the leaves sit `branchLevels` levels of KeyBranch.
// - In a branch, every key under child[i] is less than rank[i], and every key
//   under child[i + 1] is at least rank[i].
// Keys are stored as ranks (see search_tree.cpp), so the index is ascending
// whatever the order's direction.
//
// Every part of the index comes from the run's Arena, like the records, and is
// returned with it: a SearchTreeIndex must not outlive its Arena. The tree's
// links must not be changed while insertions go on; values may be rewritten
// once the last insertion is done.
#pragma once

#include <cstdint>

#include "toolkit/arena.h"
#include "toolkit/node.h"
#include "toolkit/order.h"

namespace tree {

inline constexpr std::int32_t kLeafEntries = 64;
inline constexpr std::int32_t kBranchChildren = 64;

struct KeyLeaf {
  std::int32_t count;               // entries in use, 1..kLeafEntries
  std::int32_t rank[kLeafEntries];  // ascending
  Node* first[kLeafEntries];        // first record of the key in in-order
  Node* last[kLeafEntries];         // last record of the key in in-order
  KeyLeaf* prev;                    // in-order neighbours, null at the ends
  KeyLeaf* next;
};

struct KeyBranch;

union KeyChild {
  KeyBranch* branch;  // at branch levels above the lowest
  KeyLeaf* leaf;      // at the lowest branch level
};

struct KeyBranch {
  std::int32_t count;                      // children in use, 1..kBranchChildren
  std::int32_t rank[kBranchChildren - 1];  // rank[i]: least key under child[i + 1]
  KeyChild child[kBranchChildren];
};

struct SearchTreeIndex {
  Node* root = nullptr;   // the tree itself, as plain `dodaj` would have left it
  KeyChild top{nullptr};  // the index's top: a leaf when branchLevels is 0
  std::int32_t branchLevels = 0;
};

// Inserts `val` into index.root as dodaj(arena, &index.root, val, order) would:
// same leaf, same parent, same side; under TieReject a value whose key is
// present is dropped and no record is made. Every call on one index must use
// the same order. Throws std::bad_alloc when the arena cannot grow.
void dodaj(Arena& arena, SearchTreeIndex& index, std::int32_t val, const KeyOrder& order);

}  // namespace tree
