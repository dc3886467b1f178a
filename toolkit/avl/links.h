// What the two AVL schemes share: the two sides of a node, so that each
// mirror-image step is written once, driven by a side; the linked record both
// insert into, where its key comes from, the bound on a tree's height, the
// way from the root that both insertions keep and the descent that finds it,
// and the link moves of a rotation. avl/balance.h and avl/height.h each add
// only what their record keeps beside the links, a balance factor or a
// height, and their climb: how a new leaf at the end of a way and a rotation
// bring it up to date.
//
// Where a key comes from is the one customisation point: `entryKey(record,
// order)`, by default the order's key of `val`; a record that keeps its key
// supplies an overload of its own, found by argument-dependent lookup.
#pragma once

#include <cassert>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "toolkit/fast/prefetch.h"
#include "toolkit/tree/order.h"

namespace tree {

enum class Side : std::uint8_t { Left, Right };

constexpr Side opposite(Side side) { return side == Side::Left ? Side::Right : Side::Left; }

// +1 for the right, -1 for the left: the sign a deeper subtree on `side`
// gives to a balance factor (`bal`, avl/balance.h); a tilt (avl/height.h)
// counts the other way.
constexpr std::int32_t balanceSign(Side side) { return side == Side::Right ? 1 : -1; }

// The child link on `side`, for any record with `left` and `right`.
template <class Record>
constexpr auto& child(Record& node, Side side) {
  return side == Side::Left ? node.left : node.right;
}

template <class Record>
concept LinkedRecord = requires(Record& r) {
  { r.val } -> std::convertible_to<std::int32_t>;
  { r.left } -> std::same_as<Record*&>;
  { r.right } -> std::same_as<Record*&>;
};

template <LinkedRecord Record>
constexpr std::int32_t entryKey(const Record& record, const KeyOrder& order) {
  return keyOf(order, record.val);
}

// An AVL tree of height h holds at least F(h + 2) - 1 records (F the
// Fibonacci numbers, F(1) = F(2) = 1), and F(94) - 1 already exceeds the
// bytes of a 64-bit address space, so no tree in memory is higher than 91.
// It sizes the paths the insertions keep.
inline constexpr int kMaxAvlHeight = 91;

// The greater of two depths or heights. Each scheme's exercise names it in its
// own words, `max` beside `dubina` and `maks` beside `visina`: one function
// under both names.
constexpr std::int32_t maks(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
inline constexpr auto& max = maks;

// The link moves of a rotation at n: its child c on `rising` takes n's place
// and c's inner subtree B moves under n. Drawn for rising = Right (a left
// rotation):
//
//        n                  c
//       / \                / \   c takes n's place
//      A   c       =>     n   C
//         / \            / \     B changes parent
//        B   C          A   B
//
// Returns c, which the caller stores in the link that held n. The child on
// `rising` must exist.
//
// A double rotation is two of these: first at c, lifting c's inner child g,
// then at n, lifting g. Drawn for a right-heavy n whose right child leans left:
//
//        n                n                   g
//       / \              / \                /   \     g takes n's place
//      A   c     =>     A   g       =>     n     c
//         / \              / \            / \   / \   B moves under n
//        g   D            B   c          A   B C   D
//       / \                  / \                      C moves under c
//      B   C                C   D
//
template <LinkedRecord Record>
constexpr Record* relink(Record* n, Side rising) {
  Record* c = child(*n, rising);
  const Side inner = opposite(rising);
  child(*n, rising) = child(*c, inner);
  child(*c, inner) = n;
  return c;
}

// A way down from the root: nodes[0] the root, and at each nodes[i] the side
// sides[i] a key takes there, for `depth` records. An insertion's way, as the
// descent finds it, ends at the new leaf's parent, the last side that of the
// empty link the leaf takes; `refused` when TieReject met an equal key, where
// the way stops. Kept across insertions, a way may also end at a record of its
// own (a key class's finger, fast/fingers.h), and may then have gone stale
// above it. A tree's records from the root down to a leaf all fit.
template <LinkedRecord Record>
struct Way {
  // The depth first, in one cache line with the upper sides, which a check
  // of a way reads before its records (bench/avl_bench.cpp).
  int depth = 0;
  bool refused = false;
  Side sides[kMaxAvlHeight];
  Record* nodes[kMaxAvlHeight];
};

// The link that holds way.nodes[i]: the root's for i = 0, else the link of
// nodes[i - 1] on the way's side there. At i = way.depth, the link below the
// way's last record.
template <LinkedRecord Record>
Record*& linkAt(Record*& root, const Way<Record>& way, int i) {
  return i == 0 ? root : child(*way.nodes[i - 1], way.sides[i - 1]);
}

// The link a way ends in: the root's for an empty tree, else the empty link
// below its last record.
template <LinkedRecord Record>
Record*& endLink(Record*& root, const Way<Record>& way) {
  return linkAt(root, way, way.depth);
}

// The hook through which a climb (avl/balance.h, avl/height.h) makes sure of a
// link of its way before it uses it: `confirm(way, i)` leaves way.nodes[i - 1]
// the parent of way.nodes[i], or i = 0 and nodes[0] the root, and returns the
// index that record then has. A way kept across insertions may have gone stale
// above; its hook finds it again there and may move the records from i down,
// `depth` with them. A way a descent has just found is true throughout: this
// hook confirms nothing and compiles to nothing.
struct FreshWay {
  template <class Path>
  [[gnu::always_inline]] constexpr int operator()(Path& /*way*/, int i) const {
    return i;
  }
};

// The hook through which an insertion tells what it did (show/steps.h), once
// it is done: `observe(way, leaf, rotated, root)` gets the way the descent
// found, the leaf it hung (null where TieReject turned the key away), the
// climb's `rotated` and the tree's root after. The programs' insertions
// observe nothing: this hook compiles to nothing.
struct Unobserved {
  template <class Path, class Record>
  [[gnu::always_inline]] constexpr void operator()(const Path& /*way*/, const Record* /*leaf*/, int /*rotated*/,
                                                   Record* const& /*root*/) const {}
};

// A Way of `Record`, the climbs' path, const where its hook changes nothing.
template <class Path, class Record>
concept WayOf = std::same_as<std::remove_const_t<Path>, Way<Record>>;

// `left ? l : r` without a branch. On random keys a branch on the side is
// mispredicted at every other level, and each miss stalls the descents that a
// batch runs side by side (fast/lockstep.h) until it is resolved
// (bench/avl_bench.cpp: what that cost). Compilers make the indexing a
// conditional move or a load.
template <class Record>
[[gnu::always_inline]] inline Record* pick(bool left, Record* l, Record* r) {
  Record* const links[2] = {r, l};
  return links[left];
}

// The step past `n`, whose key `nodeKey` is not an equal key that TieReject
// turns away: notes `n` and the side `key` takes there at `level` of `way`
// and returns the child on that side, null at the empty link. Leaves
// `way.depth` to the caller: descents that run side by side are all at the
// same level.
template <LinkedRecord Record>
[[gnu::always_inline]] inline Record* stepPast(Record* n, std::int32_t key, std::int32_t nodeKey, const KeyOrder& order,
                                               Way<Record>& way, int level) {
  assert(level < kMaxAvlHeight);
  const bool left = keyGoesLeft(order, key, nodeKey);
  way.nodes[level] = n;
  way.sides[level] = left ? Side::Left : Side::Right;
  return pick(left, n->left, n->right);
}

// One level of the descent: notes `n` and the side `key` takes there on `way`
// and returns the child on that side, which is null at the empty link; or,
// when TieReject meets an equal key at n, marks the way refused and returns
// null. Inlined into every loop that steps: out of line, the call would cost
// more than a step through a tree in cache.
template <LinkedRecord Record>
[[gnu::always_inline]] inline Record* stepDown(Record* n, std::int32_t key, const KeyOrder& order, Way<Record>& way) {
  const std::int32_t nodeKey = entryKey(*n, order);
  if (order.tieSide == TieSide::TieReject && key == nodeKey) {
    way.refused = true;
    return nullptr;
  }
  return stepPast(n, key, nodeKey, order, way, way.depth++);
}

// The descent of both insertions, a loop down from the root that reads the
// tree and changes nothing. Returns false when TieReject turns the key away.
template <LinkedRecord Record>
bool descend(Record* root, std::int32_t key, const KeyOrder& order, Way<Record>& way) {
  way.depth = 0;
  way.refused = false;
  for (Record* n = root; n != nullptr; n = stepDown(n, key, order, way)) prefetchChildren(*n);
  return !way.refused;
}

}  // namespace tree
