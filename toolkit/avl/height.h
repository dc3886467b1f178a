// AVL insertion on records that store their subtree's height: HeightNode,
// KeyedHeightNode, and any program record with the same four fields `val`,
// `h`, `left`, `right`.
//
// Invariants, after every completed `ubaci` at the root of a tree built only
// by it: each node's `h` is 1 + the greater of its children's heights (a leaf
// has 1, an empty link counts 0), exactly; each node's `balans` (left height
// minus right height, the opposite sign of BalanceNode's `bal`) is in -1..1;
// and the in-order walk meets the keys in the order's direction.
//
// Every operation returns the new root of the subtree it was given, which the
// caller stores back where that root came from. The record, its key and the
// link moves are shared with the balance-factor scheme (avl/links.h).
#pragma once

#include <cassert>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "toolkit/avl/links.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/order.h"

namespace tree {

template <class Record>
concept HeightRecord = LinkedRecord<Record> && requires(Record& r) {
  requires std::signed_integral<std::remove_cvref_t<decltype(r.h)>>;
};

template <HeightRecord Record>
constexpr std::int32_t visina(const Record* node) {
  return node == nullptr ? 0 : node->h;
}

// Left height minus right height; 0 for an empty link.
template <HeightRecord Record>
constexpr std::int32_t balans(const Record* node) {
  return node == nullptr ? 0 : visina(node->left) - visina(node->right);
}

template <HeightRecord Record>
constexpr void updateHeight(Record& node) {
  node.h = static_cast<std::remove_cvref_t<decltype(node.h)>>(1 + maks(visina(node.left), visina(node.right)));
}

// Rotation at n: its child c on `rising` becomes the subtree root (relink,
// drawn there). n is now c's child, so its height is recomputed first.
// Returns c.
template <HeightRecord Record>
Record* rotate(Record* n, Side rising) {
  Record* c = relink(n, rising);
  updateHeight(*n);
  updateHeight(*c);
  return c;
}

// Left rotation: the right child (which must exist) rises; returns it.
template <HeightRecord Record>
Record* levaRotacija(Record* node) {
  return rotate(node, Side::Right);
}

// Right rotation: the left child (which must exist) rises; returns it.
template <HeightRecord Record>
Record* desnaRotacija(Record* node) {
  return rotate(node, Side::Left);
}

// The climb that brings the heights up to date after a new leaf: hangs `leaf`
// (a record with `h` 1 and no children) in the empty link at the end of `way`
// and climbs back, as the recursive insertion does, stopping where heights
// stop changing.
//
// A subtree's height changes only when its child on the entry's side grows to
// reach it, and it grows by exactly one level; a rotation gives back the
// height the subtree had before the insertion. Above the first node whose
// height is unchanged every height and balance is as before, which is where
// the recursive insertion, recomputing them all, changes nothing more. The
// test compares the grown child's height with the node's old one, so the
// stopping node's other child is never read. Where the climb goes on, the
// grown child is the taller one, so the node's new height is one more than it
// and only the other child's height is read, for the balance.
//
// Needs of the way: from the root, or the record `confirm` finds above, down
// to the leaf's parent at way.depth - 1, the records the key passes and the
// sides it takes, the link below the last empty; every height on the tree
// exact. The climb uses a link above a record only after `confirm` has made
// sure of it (FreshWay, avl/links.h: a way the descent has just found).
// Returns the new root. `rotated` is the index on the way of the node a
// rotation moved down, or -1; linkAt(root, way, rotated) of the new root then
// holds the subtree's new root, and the way below it is no longer the tree's.
template <HeightRecord Record, WayOf<Record> Path, class Confirm = FreshWay>
Record* hangAndClimb(Record* root, Path& way, Record* leaf, int& rotated, Confirm confirm = {}) {
  rotated = -1;
  if (way.depth == 0) return leaf;
  assert(endLink(root, way) == nullptr);
  endLink(root, way) = leaf;

  std::int32_t grown = 1;  // the new height of the child on the entry's side
  for (int i = way.depth - 1; i >= 0; --i) {
    Record* n = way.nodes[i];
    const std::int32_t before = n->h;
    if (grown < before) return root;
    const Side deep = way.sides[i];
    const std::int32_t other = visina(child(*n, opposite(deep)));
    n->h = static_cast<std::remove_cvref_t<decltype(n->h)>>(grown + 1);
    assert(other < grown);
    i = confirm(way, i);  // the link above n, which the climb follows or a rotation rewrites
    if (grown - other > 1) {
      // Two higher on the side that received the entry. If the entry also went
      // to that side of the heavy child, the child rises alone; otherwise the
      // child's own child on the entry's side is lifted first (the double
      // rotation drawn at relink). The descent's own answer decides, so an
      // equal key under TieRight counts as having gone right. The heavy child
      // is on the path: the leaf's parent never rotates, its height being 2.
      assert(grown - other == 2);
      assert(i + 1 < way.depth);
      Record*& heavy = child(*n, deep);
      if (way.sides[i + 1] != deep) heavy = rotate(heavy, opposite(deep));
      Record* top = rotate(n, deep);
      assert(top->h == before && balans(top) >= -1 && balans(top) <= 1);
      rotated = i;
      if (i == 0) return top;
      child(*way.nodes[i - 1], way.sides[i - 1]) = top;
      return root;
    }
    grown = n->h;
  }
  return root;
}

namespace detail {

// The insertion: the descent (avl/links.h), then the climb. `makeLeaf()`
// supplies the record for the empty link reached. Out of line: its way takes
// some 800 bytes, which inlined would stay on the caller's stack all the time
// the caller runs, through calls that never come here.
template <HeightRecord Record, class MakeLeaf>
[[gnu::noinline]] Record* ubaciByKey(Record* root, std::int32_t key, MakeLeaf& makeLeaf, const KeyOrder& order) {
  Way<Record> way;
  if (!descend(root, key, order, way)) return root;
  int rotated = -1;
  return hangAndClimb(root, way, makeLeaf(), rotated);
}

}  // namespace detail

// Value form: inserts `val` into the subtree rooted at `node` (possibly empty)
// under `order` and returns the new subtree root. Makes the one new record
// with `alociraj`; makes none when TieReject turns the value away.
inline HeightNode* ubaci(Arena& arena, HeightNode* node, std::int32_t val, const KeyOrder& order) {
  auto makeLeaf = [&arena, val] { return alociraj(arena, val); };
  return detail::ubaciByKey(node, keyOf(order, val), makeLeaf, order);
}

// Node form: links the caller's `leaf` (its `val` and any key set, `h` 1, both
// links empty) into the subtree rooted at `node` and returns the new subtree
// root. Makes no record. When TieReject turns the entry away, the tree comes
// back unchanged and `leaf` stays unlinked.
template <HeightRecord Record>
Record* ubaci(Record* node, Record* leaf, const KeyOrder& order) {
  auto makeLeaf = [leaf] { return leaf; };
  return detail::ubaciByKey(node, entryKey(*leaf, order), makeLeaf, order);
}

}  // namespace tree
