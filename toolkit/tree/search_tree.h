// Plain search trees built from a whole list at once.
//
// `buildSearchTree` makes exactly the tree that inserting the values one by
// one with `dodaj` (tree/node.h) under the same KeyOrder makes: the same records,
// each with the same parent on the same side, none for a value that TieReject
// refuses. `dodaj` stays the definition; this is how the programs get there.
//
// It costs linear time and no descent, whatever the order of the input: the
// tree of successive insertions is the Cartesian tree of the values sorted by
// (key, arrival), with the earlier arrival nearer the root. So the values are
// sorted once by key (a stable radix sort) and linked in one pass. The records
// come out in one array in in-order, so in-order walks read memory in sequence.
//
// `buildInOrderTree` gives the same tree with no records at all, for programs
// that only list it in pre-order and rewrite it along its in-order: its values
// in in-order and where each comes in pre-order. A pre-order walk waits on
// every link in turn, one miss to memory after another once the tree outgrows
// the caches; the places come from two passes over the sorted list instead,
// and the listing from independent stores and one pass in sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "toolkit/run/input.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/order.h"

namespace tree {

struct SearchTree {
  Node* root = nullptr;     // null for an empty tree
  std::span<Node> records;  // every record of the tree, in in-order
};

// The tree of `values` inserted in turn. The records come from `arena` and
// live as long as it does. Throws std::bad_alloc when memory runs out.
SearchTree buildSearchTree(Arena& arena, std::span<const std::int32_t> values, const KeyOrder& order);

// Reads a counted list (readCounted, run/input.h) and builds its tree; a list that
// ends early gives the tree of the values read. Memory grows with the values
// that arrive, not with the count announced.
SearchTree readSearchTree(Arena& arena, Input& in, const KeyOrder& order);

// The tree of successive insertions by its in-order: the record that an
// in-order walk of buildSearchTree's tree visits i-th holds values[i] and is
// visited preOrder[i]-th by a pre-order walk (both counted from 0), so the
// first `count` places are a permutation of 0..count-1.
//
// With InOrderLinks::With it holds the shape as well, for rewrites that need
// it: subtreeStart[i] is the in-order place where record i's subtree starts,
// and rightChild[i] the place of its right child, or `count` for none.
struct InOrderTree {
  PageArray<std::int32_t> values;
  PageArray<std::uint32_t> preOrder;
  std::size_t count = 0;
  PageArray<std::uint32_t> subtreeStart;
  PageArray<std::uint32_t> rightChild;
  // Room for `count` values in preOrder's pages behind the places, where a
  // listing puts the values in pre-order: scratch, not part of the tree, so a
  // listing of a tree it may not change writes there.
  std::span<std::int32_t> listingRoom;
};

enum class InOrderLinks : std::uint8_t { Without, With };

InOrderTree buildInOrderTree(std::span<const std::int32_t> values, const KeyOrder& order,
                             InOrderLinks links = InOrderLinks::Without);

// readSearchTree's list, as an InOrderTree.
InOrderTree readInOrderTree(Input& in, const KeyOrder& order, InOrderLinks links = InOrderLinks::Without);

// Records for a tree held with its shape (InOrderLinks::With), for the rare
// run that must show it as linked records: records[i] holds values[i], and
// `root` is null for an empty tree. Copying the values again after a rewrite
// is the caller's (copyValues).
struct InOrderRecords {
  Node* records = nullptr;
  Node* root = nullptr;
};
InOrderRecords recordsOf(Arena& arena, const InOrderTree& tree);
void copyValues(const InOrderTree& tree, const InOrderRecords& records);

}  // namespace tree
