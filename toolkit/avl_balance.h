// AVL insertion on BalanceNode trees, which keep a balance factor per node.
//
// Invariant, after every completed `dodaj` on a tree built only by it: each
// node's `bal` equals dubina(right) - dubina(left) exactly, and lies in -1..1.
// During one insertion a single node on the path may reach -2 or +2, and is
// rotated back before `dodaj` returns from it.
//
// Everything works through a link (the root variable or a child field), which
// a rotation rewrites in place, so the parent sees the new subtree root.
#pragma once

#include <cstdint>

#include "toolkit/arena.h"
#include "toolkit/node.h"
#include "toolkit/order.h"
#include "toolkit/side.h"

namespace tree {

constexpr std::int32_t max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

// The number of nodes on the longest downward path; 0 for an empty subtree.
// Walks the whole subtree, so it is for measuring a finished tree, not for
// use inside an insertion.
inline std::int32_t dubina(const BalanceNode* node) {
  if (node == nullptr) return 0;
  return 1 + max(dubina(node->left), dubina(node->right));
}

// +1 for the right, -1 for the left: the sign a deeper subtree on `side`
// gives to `bal`.
constexpr std::int32_t balanceSign(Side side) { return side == Side::Right ? 1 : -1; }

// Rotation at the node n held by `link`: its child c on `rising` takes its
// place, and c's inner subtree B moves under n. Drawn for rising = Right
// (a left rotation):
//
//        n                  c
//       / \                / \   c takes n's place
//      A   c       =>     n   C
//         / \            / \     B changes parent
//        B   C          A   B
//
// The two factors follow from the old ones alone: with s the sign of `rising`
// and x* = s * x.bal,
//   n*' = n* - 1 - max(c*, 0)     (n loses c and keeps only B on that side)
//   c*' = c* - 1 + min(n*', 0)    (c gains n, of height 1 + max(A, B))
// which is exact for any exact factors, including a transient +-2 and a level
// child, so no subtree is measured.
inline void rotate(BalanceNode*& link, Side rising) {
  BalanceNode* n = link;               // node that moves down
  BalanceNode* c = child(*n, rising);  // child that rises
  const Side inner = opposite(rising);
  child(*n, rising) = child(*c, inner);
  child(*c, inner) = n;
  link = c;

  const std::int32_t s = balanceSign(rising);
  const std::int32_t nLean = s * n->bal - 1 - max(s * c->bal, 0);
  const std::int32_t cLean = s * c->bal - 1 + (nLean < 0 ? nLean : 0);
  n->bal = s * nLean;
  c->bal = s * cLean;
}

// Left rotation: the right child of the node held by `link` rises. The right
// child must exist.
inline void levaRotacija(BalanceNode*& link) { rotate(link, Side::Right); }

// Right rotation: the left child of the node held by `link` rises. The left
// child must exist.
inline void desnaRotacija(BalanceNode*& link) { rotate(link, Side::Left); }

namespace detail {

// The insertion with the new value's key computed once for the whole descent.
inline bool dodajByKey(Arena& arena, BalanceNode*& link, std::int32_t value, std::int32_t key, const KeyOrder& order) {
  BalanceNode* n = link;
  if (n == nullptr) {
    link = novi(arena, value);
    return true;
  }
  const std::int32_t nodeKey = keyOf(order, n->val);
  // Equal keys are turned away under TieReject, as the plain insertion does.
  if (order.tieSide == TieSide::TieReject && key == nodeKey) return false;

  const Side side = keyGoesLeft(order, key, nodeKey) ? Side::Left : Side::Right;
  if (!dodajByKey(arena, child(*n, side), value, key, order)) return false;
  n->bal += balanceSign(side);
  if (n->bal == 0) return false;                 // the growth filled the shorter side
  if (n->bal == 1 || n->bal == -1) return true;  // one level deeper; the parent adjusts
  // Two deeper on one side: a heavy child leaning the same way rises alone; a
  // level or inward-leaning one first has its own inner child lifted (double
  // rotation).
  const Side deep = n->bal < 0 ? Side::Left : Side::Right;
  BalanceNode*& heavy = child(*n, deep);
  if (balanceSign(deep) * heavy->bal <= 0) rotate(heavy, opposite(deep));
  rotate(link, deep);
  return false;
}

}  // namespace detail

// Inserts `value` into the subtree held by `link` under `order`, rebalancing
// on the way back up. Returns whether that subtree is now one level deeper.
// Every value is inserted, except one whose key is already on its path under
// TieReject (nothing is made then and false is returned).
inline bool dodaj(Arena& arena, BalanceNode*& link, std::int32_t value, const KeyOrder& order) {
  return detail::dodajByKey(arena, link, value, keyOf(order, value), order);
}

}  // namespace tree
