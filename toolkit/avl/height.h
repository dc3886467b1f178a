// AVL insertion on records that store their subtree's height: HeightNode,
// KeyedHeightNode, and any program record with the same four fields `val`,
// `h`, `left`, `right`.
//
// Invariants, after every completed `ubaci` at the root of a tree built only
// by it: each node's `h` is 1 + the greater of its children's heights (a leaf
// has 1, an empty link counts 0), exactly; each node's `balans` (left height
// minus right height, the opposite sign of BalanceNode's `bal`) is in -1..1;
// and the in-order walk meets the keys in the order's direction. A record
// that also keeps a `tilt` (TiltedRecord: HeightNode, KeyedHeightNode) holds
// its `balans` there, exactly.
//
// Every operation returns the new root of the subtree it was given, which the
// caller stores back where that root came from. The record, its key and the
// link moves are shared with the balance-factor scheme (avl/links.h).
#pragma once

#include <cassert>
#include <concepts>
#include <cstdint>
#include <limits>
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

// A height record that keeps its balance beside its height, so that the climb
// and the rotations learn it from the record they hold, never from a child
// off the way. A record without one has its children's heights read instead.
template <class Record>
concept TiltedRecord = HeightRecord<Record> && requires(Record& r) {
  requires std::signed_integral<std::remove_cvref_t<decltype(r.tilt)>>;
};

static_assert(kMaxAvlHeight <= std::numeric_limits<AvlHeight>::max(), "every height must fit in AvlHeight");

template <HeightRecord Record>
constexpr std::int32_t visina(const Record* node) {
  return node == nullptr ? 0 : node->h;
}

// Left height minus right height; 0 for an empty link.
template <HeightRecord Record>
constexpr std::int32_t balans(const Record* node) {
  return node == nullptr ? 0 : visina(node->left) - visina(node->right);
}

// Sets the height, and the tilt where the record keeps one, from the
// children's heights.
template <HeightRecord Record>
constexpr void updateHeight(Record& node) {
  const std::int32_t left = visina(node.left);
  const std::int32_t right = visina(node.right);
  node.h = static_cast<std::remove_cvref_t<decltype(node.h)>>(1 + maks(left, right));
  if constexpr (TiltedRecord<Record>) node.tilt = static_cast<std::remove_cvref_t<decltype(node.tilt)>>(left - right);
}

namespace detail {

// +1 for the left side, -1 for the right: a tilt toward `side` is
// lean(side) * tilt.
constexpr std::int32_t lean(Side side) { return -balanceSign(side); }

template <class Record>
constexpr void setHeightAndTilt(Record& node, std::int32_t height, std::int32_t tilt) {
  node.h = static_cast<std::remove_cvref_t<decltype(node.h)>>(height);
  node.tilt = static_cast<std::remove_cvref_t<decltype(node.tilt)>>(tilt);
}

}  // namespace detail

// Rotation at n: its child c on `rising` becomes the subtree root (relink,
// drawn there). n is now c's child, so its height is recomputed first.
// Returns c. With tilts, the three subtrees' heights follow from c's height
// and the two tilts (which n may hold at +-2, the moment before a climb's
// rotation), so no record below n and c is read; without, they are read.
template <HeightRecord Record>
Record* rotate(Record* n, Side rising) {
  if constexpr (TiltedRecord<Record>) {
    Record* c = child(*n, rising);
    const std::int32_t toward = detail::lean(rising);
    const std::int32_t leanN = toward * n->tilt;  // c's height less that of n's other child
    const std::int32_t leanC = toward * c->tilt;  // c's outer child's height less its inner's
    const std::int32_t heightC = visina(c);
    const std::int32_t stays = heightC - leanN;                        // n's other child
    const std::int32_t moves = heightC - 1 - maks(leanC, 0);           // c's inner child, which moves under n
    const std::int32_t outer = heightC - 1 + (leanC < 0 ? leanC : 0);  // c's outer child
    const std::int32_t heightN = 1 + maks(stays, moves);
    relink(n, rising);
    detail::setHeightAndTilt(*n, heightN, toward * (moves - stays));
    detail::setHeightAndTilt(*c, 1 + maks(outer, heightN), toward * (outer - heightN));
    return c;
  } else {
    Record* c = relink(n, rising);
    updateHeight(*n);
    updateHeight(*c);
    return c;
  }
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

namespace detail {

// The rotation of a climb at n, two higher on `deep` after its child there
// grew to n's old height `before`; `straight` when the entry went to `deep` at
// that child too. A climb knows every height and tilt that results: the top
// gets `before` back and is level, the records below it one less, and after a
// double rotation the lifted record's old tilt tells which of them leans.
template <HeightRecord Record>
Record* rebalance(Record* n, Side deep, bool straight, std::int32_t before) {
  if constexpr (TiltedRecord<Record>) {
    const std::int32_t toward = lean(deep);
    Record* c = child(*n, deep);
    if (straight) {
      relink(n, deep);
      setHeightAndTilt(*n, before - 1, 0);
      setHeightAndTilt(*c, before, 0);
      return c;
    }
    Record* g = child(*c, opposite(deep));
    const std::int32_t leansDeep = toward * g->tilt;  // 1, -1, or 0 for the new leaf
    child(*n, deep) = relink(c, opposite(deep));
    relink(n, deep);
    setHeightAndTilt(*n, before - 1, leansDeep > 0 ? -toward : 0);
    setHeightAndTilt(*c, before - 1, leansDeep < 0 ? toward : 0);
    setHeightAndTilt(*g, before, 0);
    return g;
  } else {
    Record*& heavy = child(*n, deep);
    if (!straight) heavy = rotate(heavy, opposite(deep));
    return rotate(n, deep);
  }
}

}  // namespace detail

// The climb that brings the heights up to date after a new leaf: hangs `leaf`
// (a record with `h` 1 and no children) in the empty link at the end of `way`
// and climbs back, as the recursive insertion does, stopping where heights
// stop changing.
//
// A subtree's height changes only when its child on the entry's side grows to
// reach it, and it grows by exactly one level; a rotation gives back the
// height the subtree had before the insertion. Above the first node whose
// height is unchanged every height and balance is as before, which is where
// the recursive insertion, recomputing them all, changes nothing more. At each
// node the climb needs only whether the entry's side was the shorter (the
// node is now level and stops it), level (it grows by one and the climb goes
// on) or the taller (it rotates). A tilted record says so itself, which spares
// a load of the other child, off the way and far out of the cache in a large
// tree; otherwise the grown child's height is compared with the node's old
// one, so the stopping node's other child is never read, and where the climb
// goes on the other child's height is read.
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
    const Side deep = way.sides[i];
    // How much taller the entry's side was than the other: -1, 0 or 1.
    std::int32_t was = 0;
    if constexpr (TiltedRecord<Record>) {
      was = detail::lean(deep) * n->tilt;
      n->tilt = static_cast<std::remove_cvref_t<decltype(n->tilt)>>(n->tilt + detail::lean(deep));
      if (was < 0) return root;  // now level, its height unchanged
    } else {
      if (grown < n->h) return root;
      was = grown - 1 - visina(child(*n, opposite(deep)));
    }
    assert(was == 0 || was == 1);
    const std::int32_t before = visina(n);
    n->h = static_cast<std::remove_cvref_t<decltype(n->h)>>(grown + 1);
    i = confirm(way, i);  // the link above n, which the climb follows or a rotation rewrites
    if (was > 0) {
      // Two higher on the side that received the entry. If the entry also went
      // to that side of the heavy child, the child rises alone; otherwise the
      // child's own child on the entry's side is lifted first (the double
      // rotation drawn at relink). The descent's own answer decides, so an
      // equal key under TieRight counts as having gone right. The heavy child
      // is on the path: the leaf's parent never rotates, its height being 2.
      assert(i + 1 < way.depth);
      Record* top = detail::rebalance(n, deep, way.sides[i + 1] == deep, before);
      assert(top->h == before);
      rotated = i;
      if (i == 0) return top;
      child(*way.nodes[i - 1], way.sides[i - 1]) = top;
      return root;
    }
    grown = visina(n);
  }
  return root;
}

namespace detail {

// The insertion: the descent (avl/links.h), then the climb. `makeLeaf()`
// supplies the record for the empty link reached; `observe` hears what was
// done (Unobserved, avl/links.h). Out of line: its way takes some 800 bytes,
// which inlined would stay on the caller's stack all the time the caller
// runs, through calls that never come here.
template <HeightRecord Record, class MakeLeaf, class Observe = Unobserved>
[[gnu::noinline]] Record* ubaciByKey(Record* root, std::int32_t key, MakeLeaf& makeLeaf, const KeyOrder& order,
                                     Observe observe = {}) {
  Way<Record> way;
  if (!descend(root, key, order, way)) {
    observe(way, static_cast<const Record*>(nullptr), -1, root);
    return root;
  }
  Record* const leaf = makeLeaf();
  int rotated = -1;
  Record* const top = hangAndClimb(root, way, leaf, rotated);
  observe(way, static_cast<const Record*>(leaf), rotated, top);
  return top;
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
