// Finger insertion: `dodaj` (avl/balance.h) and `ubaci` (avl/height.h) for
// trees whose keys fall into few classes, such as digit sums, without the
// descent from the root.
//
// What it buys. With a hundred-odd distinct keys, a tree of millions of records
// holds long runs of equal keys, and every new record of a class lands in the
// same place: under a tie side, right after the last record of its class
// (TieRight) or right before the first (TieLeft), in in-order. The descent
// that finds that place is a chain of some 25 dependent loads and
// unpredictable branches even when the path is in cache. Here each class keeps
// a finger, that last (or first) record, and the new record hangs straight
// under it or under its in-order neighbour; the retracing climbs from there
// only as far as the specified insertion would change anything, usually a
// level or two.
//
// Why the tree is the same. The empty link a descent reaches is the one
// between the new record's in-order neighbours, and between two neighbours
// there is exactly one empty link: the tie-side child of the finger when that
// is empty, else the opposite-side child of the first record down that side
// (the neighbour on the far side). The retracing then does, step for step,
// what `dodaj` and `ubaci` do after their descent, on the same path.
//
// Invariants. A class's FingerPath ends at its finger: the record of that
// class that is outermost on the tie side. The nodes above it are the root
// path as it was when the class last inserted; rotations since may have
// changed any link of it, so no link above the new leaf is used before it is
// checked (the parent's child on the recorded side is the node below, which
// makes the parent the true one). Where a check fails, the path above is found
// again by the specified descent, which passes through every ancestor of the
// new leaf.
#pragma once

#include <cassert>
#include <cstdint>
#include <new>
#include <type_traits>

#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/avl/links.h"
#include "toolkit/fast/prefetch.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/run/read_ahead.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/keyed_node.h"
#include "toolkit/tree/order.h"

namespace tree {

// A class's path from the root, as last known, down to its finger.
template <class Record>
struct FingerPath {
  static constexpr int kLongest = kMaxAvlHeight + 1;
  // What one insertion reads comes first, so that it shares cache lines.
  Record* nextRecord;  // where the class's next record is cut, up to `recordsEnd`
  Record* recordsEnd;
  int length;              // 0 while the class has no record
  Side side[kLongest];     // the side from node[i] to node[i + 1]; at the slot's parent, the slot's side
  Record* node[kLongest];  // node[0] the root as last seen, node[length - 1] the finger
};

// Every key class from kLowestKey to kLowestKey + kClasses - 1 gets a finger
// (every digit sum lies there); the paths are made on first use. A key outside
// goes in by the specified insertion.
template <class Record>
struct KeyFingers {
  static constexpr std::int32_t kLowestKey = -128;
  static constexpr std::int32_t kClasses = 256;
  explicit KeyFingers(Arena& recordArena) : arena(&recordArena) {}
  Arena* arena;
  FingerPath<Record>* byKey[kClasses] = {};
};

// A run's fingers, made in its arena: their slots take 2 KiB, more than a
// run can spare on a small stack.
template <class Record>
KeyFingers<Record>& keyFingersIn(Arena& arena) {
  void* place = arena.allocate(sizeof(KeyFingers<Record>), alignof(KeyFingers<Record>));
  return *::new (place) KeyFingers<Record>(arena);
}

namespace detail {

template <class Record>
[[gnu::noinline]] FingerPath<Record>* newFinger(KeyFingers<Record>& fingers) {
  return makeRecord<FingerPath<Record>>(*fingers.arena);
}

// The class's path, made on first use; nullptr for a key without a finger.
// Every insertion asks, so it stays inline and the making out of line.
template <class Record>
[[gnu::always_inline]] inline FingerPath<Record>* fingerOf(KeyFingers<Record>& fingers, std::int32_t key) {
  const std::int64_t slot = std::int64_t{key} - KeyFingers<Record>::kLowestKey;
  if (slot < 0 || slot >= KeyFingers<Record>::kClasses) return nullptr;
  FingerPath<Record>*& path = fingers.byKey[slot];
  if (path == nullptr) path = newFinger(fingers);
  return path;
}

// The finger of `key`'s class, or null where the specified insertion places
// the record itself: a key without a finger, or an order that turns ties away.
template <class Record>
[[gnu::always_inline]] inline FingerPath<Record>* fingerFor(KeyFingers<Record>& fingers, const KeyOrder& order,
                                                            std::int32_t key) {
  return order.tieSide == TieSide::TieReject ? nullptr : fingerOf(fingers, key);
}

// The side of `node` that the descent for `key` takes.
template <class Record>
Side sideFor(const Record& node, std::int32_t key, const KeyOrder& order) {
  return keyGoesLeft(order, key, entryKey(node, order)) ? Side::Left : Side::Right;
}

// The specified descent from `root`, recorded in `path` until it reaches
// `stop` (nullptr: the empty link). Returns the index of the last node
// recorded: `stop`, or the parent of the empty link; -1 for an empty tree.
template <class Record>
int descend(Record* root, std::int32_t key, const KeyOrder& order, FingerPath<Record>& path, const Record* stop) {
  int i = -1;
  for (Record* n = root; n != nullptr; n = child(*n, path.side[i])) {
    ++i;
    assert(i < FingerPath<Record>::kLongest);
    path.node[i] = n;
    path.side[i] = sideFor(*n, key, order);
    if (n == stop) break;
  }
  return i;
}

// Links `leaf` into the empty link beside the class's finger and returns the
// index of its parent in `path`, which from there down is the true path; -1
// when the leaf became the root.
template <class Record>
int hangAtFinger(Record*& root, Record* leaf, std::int32_t key, const KeyOrder& order, FingerPath<Record>& path) {
  const Side tie = order.tieSide == TieSide::TieLeft ? Side::Left : Side::Right;
  int m = path.length - 1;
  // A path grown long with stale entries above the finger is found afresh,
  // while there is still room below the finger for its far neighbour's side.
  constexpr int kRoomBelow = 16;
  if (m < 0 || m + kRoomBelow >= FingerPath<Record>::kLongest) {
    m = descend(root, key, order, path, static_cast<const Record*>(nullptr));
  } else {
    // The climb reads the nodes just above the finger, which the path names
    // already: they load together instead of one after another.
    for (int i = m - 1; i >= 0 && i >= m - 4; --i) prefetch(path.node[i]);
    // The tie-side child of the finger if empty; else the far neighbour, the
    // first record down from there on the opposite side, takes it there.
    path.side[m] = tie;
    for (Record* n = child(*path.node[m], tie); n != nullptr; n = child(*n, opposite(tie))) {
      ++m;
      if (m >= FingerPath<Record>::kLongest - 1) {
        m = descend(root, key, order, path, static_cast<const Record*>(nullptr));
        break;
      }
      path.node[m] = n;
      path.side[m] = opposite(tie);
    }
  }
  if (m < 0) {
    root = leaf;
  } else {
    assert(child(*path.node[m], path.side[m]) == nullptr);
    child(*path.node[m], path.side[m]) = leaf;
  }
  return m;
}

// The path above path.node[i] found again by the specified descent, for
// confirmAbove; rare, so kept out of the climb. A first descent only counts
// the depth of node[i], so that the nodes from there down move to it before
// the second notes the path above in place: a path of its own, to copy from,
// would take some 800 bytes of stack.
template <class Record>
[[gnu::noinline]] int refindAbove(Record* root, std::int32_t key, const KeyOrder& order, FingerPath<Record>& path,
                                  int i, int& m) {
  int d = 0;  // the depth of node[i] on the true path
  for (const Record* n = root; n != path.node[i]; n = child(*n, sideFor(*n, key, order))) {
    assert(n != nullptr);
    ++d;
  }
  assert(d + (m - i) < FingerPath<Record>::kLongest);
  const int shift = d - i;  // the nodes from i down move by this much
  if (shift > 0) {
    for (int j = m; j >= i; --j) path.node[j + shift] = path.node[j], path.side[j + shift] = path.side[j];
  } else {
    for (int j = i; j <= m; ++j) path.node[j + shift] = path.node[j], path.side[j + shift] = path.side[j];
  }
  const Side below = path.side[d];  // the side taken at node[i], which the descent notes too
  [[maybe_unused]] const int found = descend(root, key, order, path, path.node[d]);
  assert(found == d);
  path.side[d] = below;
  m += shift;
  return d;
}

// Makes sure of what lies above path.node[i], an ancestor of the new leaf
// whose path down to the leaf's parent at `m` is true: afterwards node[i - 1]
// is its parent, or i is 0 and it is the root. Returns its index, which moves
// (and `m` with it) when the path above had to be found again.
template <class Record>
[[gnu::always_inline]] inline int confirmAbove(Record* root, std::int32_t key, const KeyOrder& order,
                                               FingerPath<Record>& path, int i, int& m) {
  if (i == 0 ? path.node[0] == root : child(*path.node[i - 1], path.side[i - 1]) == path.node[i]) return i;
  return refindAbove(root, key, order, path, i, m);
}

// After the insertion: the path ends at the new leaf, the class's new finger.
// Where a rotation at index `rotated` (-1: none) rebuilt the subtree below,
// the path is taken down again from the subtree's new root.
template <class Record>
void keepFinger(Record* leaf, std::int32_t key, const KeyOrder& order, FingerPath<Record>& path, int m, int rotated,
                Record* subtreeRoot) {
  int i = m + 1;
  if (rotated >= 0) {
    i = rotated;
    for (Record* n = subtreeRoot; n != leaf; n = child(*n, path.side[i++])) {
      assert(n != nullptr && i < FingerPath<Record>::kLongest - 1);
      path.node[i] = n;
      path.side[i] = sideFor(*n, key, order);
    }
  }
  path.node[i] = leaf;
  path.length = i + 1;
}

// Mirror-image rotations with the side that rises, through the public
// left and right rotations of each record kind.
template <BalanceRecord Record>
void raise(Record*& link, Side rising) {
  if (rising == Side::Right)
    levaRotacija(link);
  else
    desnaRotacija(link);
}

template <HeightRecord Record>
Record* raise(Record* node, Side rising) {
  return rising == Side::Right ? levaRotacija(node) : desnaRotacija(node);
}

}  // namespace detail

namespace detail {

// The digit sums of 0..9999, so that a 32-bit magnitude is summed in three
// looks instead of ten dependent divisions.
struct FourDigitSums {
  std::uint8_t of[10000];
  constexpr FourDigitSums() : of() {
    for (int i = 0; i < 10000; ++i) of[i] = static_cast<std::uint8_t>(i % 10 + i / 10 % 10 + i / 100 % 10 + i / 1000);
  }
};
inline constexpr FourDigitSums kFourDigitSums{};

constexpr std::int32_t magnitudeDigitSum(std::uint32_t m) {
  return kFourDigitSums.of[m % 10000] + kFourDigitSums.of[m / 10000 % 10000] + kFourDigitSums.of[m / 100000000];
}

}  // namespace detail

// keyOf(order, value), with the digit sums that add every digit (Signed,
// PositiveOnly) read from a table; the same key, found sooner.
constexpr std::int32_t quickKeyOf(const KeyOrder& order, std::int32_t value) {
  if (order.keyRule.kind == KeyKind::DigitSum) {
    const auto magnitude = value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    if (order.keyRule.digits == DigitSumRule::PositiveOnly) return value > 0 ? detail::magnitudeDigitSum(magnitude) : 0;
    if (order.keyRule.digits == DigitSumRule::Signed)
      return value < 0 ? -detail::magnitudeDigitSum(magnitude) : detail::magnitudeDigitSum(magnitude);
  }
  return keyOf(order, value);
}

// Records of one class are cut side by side, in runs of this many bytes, so
// that the records near a finger, and those a walk in order meets one after
// another, share cache lines and pages instead of lying a class count apart.
// At most one run per class is partly used: a few hundred KiB at most.
inline constexpr std::size_t kClassRunBytes = std::size_t{4} << 10;

// A fresh record (all fields zero) for a value of key `key`: beside the
// records of its class when the class has a finger, else from the arena.
template <class Record>
Record* classRecord(KeyFingers<Record>& fingers, std::int32_t key) {
  FingerPath<Record>* path = detail::fingerOf(fingers, key);
  if (path == nullptr) return makeRecord<Record>(*fingers.arena);
  if (path->nextRecord == path->recordsEnd) {
    constexpr std::size_t kCount = kClassRunBytes / sizeof(Record);
    path->nextRecord = static_cast<Record*>(fingers.arena->allocate(kCount * sizeof(Record), alignof(Record)));
    path->recordsEnd = path->nextRecord + kCount;
  }
  return ::new (path->nextRecord++) Record{};
}

// keyedBalanceLeaf and keyedHeightLeaf (tree/keyed_node.h), cut beside the class.
inline KeyedBalanceNode* keyedBalanceLeaf(KeyFingers<KeyedBalanceNode>& fingers, std::int32_t val,
                                          const KeyOrder& order) {
  const std::int32_t key = quickKeyOf(order, val);
  KeyedBalanceNode* node = classRecord(fingers, key);
  node->val = val;
  node->key = keepKey(key, val);
  return node;
}

inline KeyedHeightNode* keyedHeightLeaf(KeyFingers<KeyedHeightNode>& fingers, std::int32_t val, const KeyOrder& order) {
  const std::int32_t key = quickKeyOf(order, val);
  KeyedHeightNode* node = classRecord(fingers, key);
  node->val = val;
  node->h = 1;
  node->key = keepKey(key, val);
  return node;
}

// Links `leaf` (its `val` and key set, `bal` 0, no children) into the tree at
// `root` exactly where, and with exactly the factors and rotations, `dodaj`
// (avl/balance.h) would. The retracing is dodaj's: every node below the
// deepest leaning one on the path leans toward the leaf, and that one becomes
// level, or is rotated back, or (none leaning) the tree is one deeper.
template <BalanceRecord Record>
void dodajByFinger(Record*& root, Record* leaf, const KeyOrder& order, KeyFingers<Record>& fingers) {
  const std::int32_t key = entryKey(*leaf, order);
  FingerPath<Record>* path = detail::fingerFor(fingers, order, key);
  if (path == nullptr) {
    TREE_WITNESS(WithoutFinger);
    dodaj(root, leaf, order);
    return;
  }
  TREE_WITNESS(Finger);
  int m = detail::hangAtFinger(root, leaf, key, order, *path);
  if (m < 0) {
    detail::keepFinger(leaf, key, order, *path, m, -1, leaf);
    return;
  }
  // The top: the deepest node on the path that leans, or the root.
  int top = m;
  while (path->node[top]->bal == 0) {
    top = detail::confirmAbove(root, key, order, *path, top, m);
    if (top == 0) break;
    --top;
  }
  for (int i = top + 1; i <= m; ++i) path->node[i]->bal = path->side[i] == Side::Right ? 1 : -1;
  Record* t = path->node[top];
  const std::int32_t leaned = t->bal;
  t->bal = static_cast<decltype(t->bal)>(leaned + (path->side[top] == Side::Right ? 1 : -1));
  if (leaned == 0 || t->bal == 0) {
    detail::keepFinger(leaf, key, order, *path, m, -1, leaf);
    return;
  }
  // Two deeper on one side, rotated back as dodaj does: a heavy child leaning
  // the same way rises alone, a level or inward-leaning one has its own inner
  // child lifted first.
  top = detail::confirmAbove(root, key, order, *path, top, m);
  Record*& link = top == 0 ? root : child(*path->node[top - 1], path->side[top - 1]);
  const Side deep = path->side[top];
  Record*& heavy = child(*t, deep);
  assert(link == t && heavy != nullptr && (t->bal == 2 || t->bal == -2));
  if ((deep == Side::Right ? heavy->bal : -heavy->bal) <= 0) detail::raise(heavy, opposite(deep));
  detail::raise(link, deep);
  detail::keepFinger(leaf, key, order, *path, m, top, link);
}

// Links `leaf` (its `val` and key set, `h` 1, no children) into the tree at
// `root` exactly where, and with exactly the heights and rotations, `ubaci`
// (avl/height.h) would. The climb is ubaci's: each node whose child on the
// entry's side grew to reach it grows by one, until one does not, or one is
// two higher on that side and is rotated back to the height it had.
template <HeightRecord Record>
void ubaciByFinger(Record*& root, Record* leaf, const KeyOrder& order, KeyFingers<Record>& fingers) {
  const std::int32_t key = entryKey(*leaf, order);
  FingerPath<Record>* path = detail::fingerFor(fingers, order, key);
  if (path == nullptr) {
    TREE_WITNESS(WithoutFinger);
    root = ubaci(root, leaf, order);
    return;
  }
  TREE_WITNESS(Finger);
  int m = detail::hangAtFinger(root, leaf, key, order, *path);
  std::int32_t grown = 1;  // the new height of the child on the entry's side
  for (int i = m; i >= 0; --i) {
    Record* n = path->node[i];
    const std::int32_t before = n->h;
    if (grown < before) break;
    // The grown child is the taller, as in ubaci's climb.
    const std::int32_t other = visina(child(*n, opposite(path->side[i])));
    n->h = static_cast<std::remove_cvref_t<decltype(n->h)>>(grown + 1);
    assert(other < grown);
    if (grown - other > 1) {
      // Two higher on the entry's side: the heavy child rises alone if the
      // entry went on to the same side of it, else its child on the entry's
      // side is lifted first (double rotation), as in ubaci.
      i = detail::confirmAbove(root, key, order, *path, i, m);
      const Side deep = path->side[i];
      Record*& heavy = child(*n, deep);
      assert(heavy != nullptr);
      if (path->side[i + 1] != deep) heavy = detail::raise(heavy, opposite(deep));
      Record* top = detail::raise(n, deep);
      assert(top->h == before);
      (i == 0 ? root : child(*path->node[i - 1], path->side[i - 1])) = top;
      detail::keepFinger(leaf, key, order, *path, m, i, top);
      return;
    }
    grown = n->h;
    i = detail::confirmAbove(root, key, order, *path, i, m);
  }
  detail::keepFinger(leaf, key, order, *path, m, -1, leaf);
}

// Group prefetch, for the keys without a finger (digit-avl-lastlevel's
// negative values, each its own key). Their descents run into a tree of
// millions of records and miss the cache at nearly every level, one miss
// after another. So before a value goes in, the values already waiting in the
// input buffer descend with it in lockstep, read-only, each loading the next
// record of its path while the others work; their real insertions, made one
// by one as each is read, then find their paths in cache. The look changes
// nothing in the tree and reads nothing from the descriptor, so the trees,
// the reading and the output are those without it.
//
// Sorted input descends the same path again and again, which stays in cache,
// and keys with fingers need no descent: a group whose values run in one
// direction, or that holds fewer than two keys without a finger, is not
// prefetched, and the next look waits a few groups, so that such input hardly
// pays for looking.
inline constexpr int kPrefetchGroup = 32;
inline constexpr int kPrefetchPause = 8 * kPrefetchGroup;

struct DescentPrefetch {
  int ahead = 0;  // values still to go in before the next look
};

template <class Record>
void prefetchAhead(DescentPrefetch& state, const Record* root, const Input& in, std::int32_t value,
                   const KeyOrder& order) {
  if (state.ahead > 0) {
    --state.ahead;
    return;
  }
  std::int32_t values[kPrefetchGroup];
  values[0] = value;
  const int count = 1 + peekValues(in, values + 1, kPrefetchGroup - 1);
  state.ahead = count - 1;
  bool rising = true;
  bool falling = true;
  for (int i = 1; i < count; ++i) {
    rising = rising && values[i - 1] <= values[i];
    falling = falling && values[i - 1] >= values[i];
  }
  if (rising || falling) {
    state.ahead = kPrefetchPause;
    return;
  }
  std::int32_t keys[kPrefetchGroup];
  int unfingered = 0;
  for (int i = 0; i < count; ++i) {
    const std::int32_t key = quickKeyOf(order, values[i]);
    const std::int64_t slot = std::int64_t{key} - KeyFingers<Record>::kLowestKey;
    if (slot < 0 || slot >= KeyFingers<Record>::kClasses) keys[unfingered++] = key;
  }
  if (unfingered < 2) {
    state.ahead = kPrefetchPause;
    return;
  }
  TREE_WITNESS(LookAheadGroup);
  TREE_WITNESS_COUNT(LookedAhead, static_cast<std::uint64_t>(unfingered));
  const Record* at[kPrefetchGroup];
  for (int i = 0; i < unfingered; ++i) at[i] = root;
  for (int live = unfingered; live > 0;) {
    live = 0;
    for (int i = 0; i < unfingered; ++i) {
      const Record* n = at[i];
      if (n == nullptr) continue;
      n = pick(keyGoesLeft(order, keys[i], entryKey(*n, order)), n->left, n->right);
      prefetch(n);
      at[i] = n;
      live += n != nullptr ? 1 : 0;
    }
  }
}

}  // namespace tree
