// AVL insertion on records that keep a balance factor: BalanceNode, and any
// record with `val`, `bal`, `left` and `right` (KeyedBalanceNode).
//
// Invariant, after every completed `dodaj` on a tree built only by it: each
// node's `bal` equals dubina(right) - dubina(left) exactly, and lies in -1..1.
// During one insertion a single node on the path may reach -2 or +2, and is
// rotated back before `dodaj` returns.
//
// Everything works through a link (the root variable or a child field), which
// a rotation rewrites in place, so the parent sees the new subtree root. The
// record, its key and the link moves are shared with the height scheme
// (avl/links.h).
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
concept BalanceRecord = LinkedRecord<Record> && requires(Record& r) {
  requires std::signed_integral<std::remove_cvref_t<decltype(r.bal)>>;
};

// The number of nodes on the longest downward path; 0 for an empty subtree.
// Walks the whole subtree, so it measures; it never trusts a factor.
template <BalanceRecord Record>
std::int32_t dubina(const Record* node) {
  if (node == nullptr) return 0;
  return 1 + max(dubina(node->left), dubina(node->right));
}

// The same depth read off exact factors: one step down the deeper side per
// level, so a finished tree is measured without visiting every node.
template <BalanceRecord Record>
std::int32_t depthByFactors(const Record* node) {
  std::int32_t depth = 0;
  for (; node != nullptr; ++depth) node = node->bal < 0 ? node->left : node->right;
  return depth;
}

template <BalanceRecord Record>
constexpr void setBal(Record& node, std::int32_t bal) {
  node.bal = static_cast<std::remove_cvref_t<decltype(node.bal)>>(bal);
}

// Rotation at the node n held by `link`: its child c on `rising` takes its
// place (relink, drawn there). The two factors follow from the old ones alone: with s the sign of `rising`
// and x* = s * x.bal,
//   n*' = n* - 1 - max(c*, 0)     (n loses c and keeps only B on that side)
//   c*' = c* - 1 + min(n*', 0)    (c gains n, of height 1 + max(A, B))
// which is exact for any exact factors, including a transient +-2 and a level
// child, so no subtree is measured.
template <BalanceRecord Record>
void rotate(Record*& link, Side rising) {
  Record* n = link;               // node that moves down
  Record* c = relink(n, rising);  // child that rises
  link = c;

  const std::int32_t s = balanceSign(rising);
  const std::int32_t nLean = s * n->bal - 1 - max(s * c->bal, 0);
  const std::int32_t cLean = s * c->bal - 1 + (nLean < 0 ? nLean : 0);
  setBal(*n, s * nLean);
  setBal(*c, s * cLean);
}

// Left rotation: the right child of the node held by `link` rises. The right
// child must exist.
template <BalanceRecord Record>
void levaRotacija(Record*& link) {
  rotate(link, Side::Right);
}

// Right rotation: the left child of the node held by `link` rises. The left
// child must exist.
template <BalanceRecord Record>
void desnaRotacija(Record*& link) {
  rotate(link, Side::Left);
}

// The climb that brings the balance factors up to date after a new leaf: hangs
// `leaf` (a record with `bal` 0 and no children) in the empty link at the end
// of `way` and fixes the factors above it, as the recursive insertion does on
// its way back, stopping where that one stops changing anything.
//
// The top is the deepest record on the way that leans, or the root when none
// does. Below the top every record is level, so the new leaf makes each of
// them lean toward it and stops at the top: the top becomes level, or two
// deeper and is rotated back to the depth it had, or, when no record leans,
// the whole tree is one deeper.
//
// Needs of the way: from the root, or the record `confirm` finds above, down
// to the leaf's parent at way.depth - 1, the records the key passes and the
// sides it takes, the link below the last empty; every factor on the tree
// exact. The climb uses a link above a record only after `confirm` has made
// sure of it (FreshWay, avl/links.h: a way the descent has just found).
// Returns whether the tree is one level deeper. `rotated` is the index on the
// way of the top when a rotation moved it down, or -1; linkAt(root, way,
// rotated) then holds the subtree's new root, and the way below it is no
// longer the tree's.
template <BalanceRecord Record, WayOf<Record> Path, class Confirm = FreshWay>
bool hangAndClimb(Record*& root, Path& way, Record* leaf, int& rotated, Confirm confirm = {}) {
  rotated = -1;
  assert(endLink(root, way) == nullptr);
  endLink(root, way) = leaf;
  if (way.depth == 0) return true;  // the leaf is the whole tree

  int t = way.depth - 1;
  while (way.nodes[t]->bal == 0) {
    t = confirm(way, t);
    if (t == 0) break;
    --t;
  }
  const int depth = way.depth;  // as the confirming left it
  Record* top = way.nodes[t];
  for (int i = t + 1; i < depth; ++i) setBal(*way.nodes[i], balanceSign(way.sides[i]));
  const std::int32_t leaned = top->bal;
  setBal(*top, leaned + balanceSign(way.sides[t]));
  if (leaned == 0) return true;     // no record leaned: the root's subtree is one deeper
  if (top->bal == 0) return false;  // the growth filled the shorter side

  // Two deeper on one side: a heavy child leaning the same way rises alone; a
  // level or inward-leaning one first has its own inner child lifted (the
  // double rotation drawn at relink).
  assert(top->bal == 2 || top->bal == -2);
  t = confirm(way, t);
  Record*& topLink = linkAt(root, way, t);
  assert(topLink == top);
  const Side deep = way.sides[t];
  Record*& heavy = child(*top, deep);
  if (balanceSign(deep) * heavy->bal <= 0) rotate(heavy, opposite(deep));
  rotate(topLink, deep);
  assert(topLink->bal >= -1 && topLink->bal <= 1);
  rotated = t;
  return false;
}

namespace detail {

// way.nodes and way.sides from index `from` on, up to `end`, each moved one
// index up, to close the gap a rotation leaves where a record left the way.
template <class Record>
void closeWayGap(Way<Record>& way, int from, int end) {
  for (int i = from; i < end; ++i) {
    way.nodes[i - 1] = way.nodes[i];
    way.sides[i - 1] = way.sides[i];
  }
}

}  // namespace detail

// hangAndClimb for a way kept from one insertion to the next (a key class's
// finger, fast/fingers.h), with the same factors, links and rotation; `way`
// then runs from the root down to `leaf` itself, way.nodes[way.depth - 1].
// Below a rotation the new way is read off the rotation's drawing (at relink)
// rather than found again by a descent from the subtree's new root: a single
// rotation takes the heavy child off the way, where it rose into the top's
// place; a double one puts the grandchild there, then the top or the heavy
// child, whichever took the leaf's side, and drops the other.
//
// One loop climbs and levels: each record passed on the way up leans toward
// the leaf, since the climb goes on only above a level one. Needs of the
// way, and `confirm`, as for hangAndClimb.
template <BalanceRecord Record, class Confirm>
void hangAndClimbToLeaf(Record*& root, Way<Record>& way, Record* leaf, Confirm confirm) {
  assert(endLink(root, way) == nullptr);
  endLink(root, way) = leaf;
  int t = way.depth - 1;
  if (t < 0) {  // the leaf is the whole tree
    way.nodes[0] = leaf;
    way.depth = 1;
    return;
  }
  Record* top = way.nodes[t];
  while (top->bal == 0) {
    setBal(*top, balanceSign(way.sides[t]));
    t = confirm(way, t);
    if (t == 0) {  // no record leaned: the whole tree is one deeper
      way.nodes[way.depth++] = leaf;
      return;
    }
    top = way.nodes[--t];
  }
  const Side deep = way.sides[t];
  if (top->bal != balanceSign(deep)) {  // the growth filled the shorter side
    setBal(*top, 0);
    way.nodes[way.depth++] = leaf;
    return;
  }

  // Two deeper on `deep`. The heavy child is on the way (the leaf's parent
  // never leans toward the empty link the leaf took) and leans toward the
  // leaf, as the climb left it.
  t = confirm(way, t);
  const int depth = way.depth;  // as the confirming left it
  assert(t + 1 < depth);
  Record*& topLink = linkAt(root, way, t);
  Record* const heavy = way.nodes[t + 1];
  const Side inner = opposite(deep);
  way.nodes[depth] = leaf;
  if (way.sides[t + 1] == deep) {
    // Single: the heavy child rises and both end level.
    child(*top, deep) = child(*heavy, inner);
    child(*heavy, inner) = top;
    topLink = heavy;
    setBal(*top, 0);
    setBal(*heavy, 0);
    way.nodes[t] = heavy;
    detail::closeWayGap(way, t + 2, depth + 1);
    way.depth = depth;
    return;
  }
  // Double: the heavy child's inner child g, the leaf itself or a record
  // leaning toward it, rises above both.
  Record* const g = way.nodes[t + 2];
  const std::int32_t s = balanceSign(deep);
  const std::int32_t gLean = g->bal;
  child(*heavy, inner) = child(*g, deep);
  child(*top, deep) = child(*g, inner);
  child(*g, deep) = heavy;
  child(*g, inner) = top;
  topLink = g;
  setBal(*top, gLean == s ? -s : 0);
  setBal(*heavy, gLean == -s ? s : 0);
  setBal(*g, 0);
  way.nodes[t] = g;
  if (t + 2 == depth) {  // g is the leaf
    way.depth = t + 1;
    return;
  }
  const Side gSide = way.sides[t + 2];
  way.sides[t] = gSide;
  way.nodes[t + 1] = gSide == inner ? top : heavy;
  way.sides[t + 1] = opposite(gSide);
  detail::closeWayGap(way, t + 3, depth + 1);
  way.depth = depth;
}

namespace detail {

// The insertion: the descent (avl/links.h), then the climb. `makeLeaf()`
// supplies the record for the empty link reached; `observe` hears what was
// done (Unobserved, avl/links.h). Out of line, as ubaci's (avl/height.h), for
// its way.
template <BalanceRecord Record, class MakeLeaf, class Observe = Unobserved>
[[gnu::noinline]] bool dodajByKey(Record*& root, std::int32_t key, MakeLeaf& makeLeaf, const KeyOrder& order,
                                  Observe observe = {}) {
  Way<Record> way;
  if (!descend(root, key, order, way)) {
    observe(way, static_cast<const Record*>(nullptr), -1, root);
    return false;
  }
  Record* const leaf = makeLeaf();
  int rotated = -1;
  const bool deeper = hangAndClimb(root, way, leaf, rotated);
  observe(way, static_cast<const Record*>(leaf), rotated, root);
  return deeper;
}

}  // namespace detail

// Inserts `value` into the subtree held by `link` under `order`, rebalancing
// it. Returns whether that subtree is now one level deeper. Every value is
// inserted, except one whose key is already on its path under TieReject
// (nothing is made then and false is returned).
inline bool dodaj(Arena& arena, BalanceNode*& link, std::int32_t value, const KeyOrder& order) {
  auto makeLeaf = [&arena, value] { return novi(arena, value); };
  return detail::dodajByKey(link, keyOf(order, value), makeLeaf, order);
}

// Node form: links the caller's `leaf` (its `val` and any key set, `bal` 0,
// both links empty) and makes no record; otherwise as above. Under TieReject
// a refused `leaf` stays unlinked.
template <BalanceRecord Record>
bool dodaj(Record*& link, Record* leaf, const KeyOrder& order) {
  auto makeLeaf = [leaf] { return leaf; };
  return detail::dodajByKey(link, entryKey(*leaf, order), makeLeaf, order);
}

}  // namespace tree
