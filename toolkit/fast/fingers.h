// Finger insertion: `dodaj` (avl/balance.h) and `ubaci` (avl/height.h) for
// trees whose keys fall into few classes, such as digit sums, without the
// descent from the root.
//
// What it buys. With a hundred-odd distinct keys, a tree of millions of records
// holds long runs of equal keys, and every new record of a class lands in the
// same place: under a tie side, right after the last record of its class
// (TieRight) or right before the first (TieLeft), in in-order. The descent
// that finds that place is a chain of some 25 loads, each waiting for the
// comparison before it, even when the path is in cache. Here each class keeps
// a finger, that last (or first) record, and the new record hangs straight
// under it or under its in-order neighbour; the scheme's own climb then goes
// up from there only as far as the specified insertion would change
// anything, usually a level or two.
//
// Why the tree is the same. The empty link a descent reaches is the one
// between the new record's in-order neighbours, and between two neighbours
// there is exactly one empty link: the tie-side child of the finger when that
// is empty, else the opposite-side child of the first record down that side
// (the neighbour on the far side). From there the insertion is the one of
// `dodaj` or `ubaci`: their climb (hangAndClimb), on the same way.
//
// Invariants. A class's way (a Way, avl/links.h) runs from the root down to
// its finger: the record of that class that is outermost on the tie side. The
// records above it are the root path as it was when the class last inserted;
// rotations since may have changed any link of it, so the climb's hook
// (ConfirmAbove) checks each link above the new leaf before the climb uses it
// (the parent's child on the way's side is the record below, which makes the
// parent the true one). Where a check fails, the way above is found again by
// the specified descent, which passes through every ancestor of the new leaf.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/avl/links.h"
#include "toolkit/fast/lockstep.h"
#include "toolkit/fast/prefetch.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/run/read_ahead.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/keyed_node.h"
#include "toolkit/tree/order.h"

namespace tree {

// A key class's finger: its way from the root, as last known, down to the
// finger (depth 0 while the class has no record), and the run its next
// records are cut from.
template <class Record>
struct Finger {
  // What one insertion reads comes first, so that it shares cache lines.
  Record* nextRecord;  // where the class's next record is cut, up to `recordsEnd`
  Record* recordsEnd;
  Way<Record> way;
};

// Every key class from kLowestKey to kLowestKey + kClasses - 1 gets a finger
// (every digit sum lies there); the fingers are made on first use. A key outside
// goes in by the specified insertion.
template <class Record>
struct KeyFingers {
  static constexpr std::int32_t kLowestKey = -128;
  static constexpr std::int32_t kClasses = 256;
  explicit KeyFingers(Arena& recordArena) : arena(&recordArena) {}
  Arena* arena;
  Finger<Record>* byKey[kClasses] = {};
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
[[gnu::noinline]] Finger<Record>* newFinger(KeyFingers<Record>& fingers) {
  return makeRecord<Finger<Record>>(*fingers.arena);
}

// The class's finger, made on first use; nullptr for a key without one.
// Every insertion asks, so it stays inline and the making out of line.
template <class Record>
[[gnu::always_inline]] inline Finger<Record>* fingerOf(KeyFingers<Record>& fingers, std::int32_t key) {
  const std::int64_t slot = std::int64_t{key} - KeyFingers<Record>::kLowestKey;
  if (slot < 0 || slot >= KeyFingers<Record>::kClasses) return nullptr;
  Finger<Record>*& finger = fingers.byKey[slot];
  if (finger == nullptr) finger = newFinger(fingers);
  return finger;
}

// The finger of `key`'s class, or null where the specified insertion places
// the record itself: a key without a finger, or an order that turns ties away.
template <class Record>
[[gnu::always_inline]] inline Finger<Record>* fingerFor(KeyFingers<Record>& fingers, const KeyOrder& order,
                                                        std::int32_t key) {
  return order.tieSide == TieSide::TieReject ? nullptr : fingerOf(fingers, key);
}

// The side of `node` that the descent for `key` takes.
template <class Record>
Side sideFor(const Record& node, std::int32_t key, const KeyOrder& order) {
  return keyGoesLeft(order, key, entryKey(node, order)) ? Side::Left : Side::Right;
}

// Carries the class's way on from its finger to the empty link beside it that
// the new record takes: the finger's tie-side link if empty; else the
// opposite-side link of the far neighbour, where a walk from that child down
// the opposite side ends. The way then ends at the new record's parent, true
// from the finger down. An empty way, or one grown long with stale records
// above the finger, is found afresh by the descent instead.
template <class Record>
void wayPastFinger(Record* root, std::int32_t key, const KeyOrder& order, Way<Record>& way) {
  const Side tie = order.tieSide == TieSide::TieLeft ? Side::Left : Side::Right;
  int m = way.depth - 1;  // the finger, then the new record's parent
  // Found afresh while there is still room below the finger for its far
  // neighbour's side.
  constexpr int kRoomBelow = 16;
  if (m < 0 || m + kRoomBelow >= kMaxAvlHeight) {
    descend(root, key, order, way);
    return;
  }
  // The height climb reads the records just above the finger, which the way
  // names already: they load together instead of one after another. The
  // balance climb's, mostly in cache, cost more asked for than they hide.
  if constexpr (!BalanceRecord<Record>)
    for (int i = m - 1; i >= 0 && i >= m - 4; --i) prefetch(way.nodes[i]);
  way.sides[m] = tie;
  for (Record* n = child(*way.nodes[m], tie); n != nullptr; n = child(*n, opposite(tie))) {
    ++m;
    if (m + 1 >= kMaxAvlHeight) {  // no room for the new record after its parent
      descend(root, key, order, way);
      return;
    }
    way.nodes[m] = n;
    way.sides[m] = opposite(tie);
  }
  way.depth = m + 1;
}

// The way above way.nodes[i] found again by the specified descent, for
// ConfirmAbove; rare, so kept out of the climb. A first descent only counts
// the depth of nodes[i], so that the records from there down move to it
// before the second notes the way above in place: a way of its own, to copy
// from, would take some 800 bytes of stack. Returns the depth, the index
// nodes[i] now has.
template <class Record>
[[gnu::noinline]] int refindAbove(Record* root, std::int32_t key, const KeyOrder& order, Way<Record>& way, int i) {
  int d = 0;  // the depth of nodes[i] on the true path
  for (const Record* n = root; n != way.nodes[i]; n = child(*n, sideFor(*n, key, order))) {
    assert(n != nullptr);
    ++d;
  }
  const int depth = d + (way.depth - i);
  assert(depth < kMaxAvlHeight);  // with room for the new record
  if (d > i) {
    std::copy_backward(way.nodes + i, way.nodes + way.depth, way.nodes + depth);
    std::copy_backward(way.sides + i, way.sides + way.depth, way.sides + depth);
  } else if (d < i) {
    std::copy(way.nodes + i, way.nodes + way.depth, way.nodes + d);
    std::copy(way.sides + i, way.sides + way.depth, way.sides + d);
  }
  Record* n = root;
  for (int j = 0; j < d; ++j) {
    way.nodes[j] = n;
    way.sides[j] = sideFor(*n, key, order);
    n = child(*n, way.sides[j]);
  }
  assert(n == way.nodes[d]);
  way.depth = depth;
  return d;
}

// The climbs' hook (FreshWay, avl/links.h) for a class's way: confirms the
// link above way.nodes[i], an ancestor of the new leaf whose way down to the
// leaf's parent is true, and finds the way above again where it has gone
// stale. `root` is the caller's root variable, which holds the root for as
// long as the climb confirms.
template <class Record>
struct ConfirmAbove {
  Record* const& root;
  std::int32_t key;
  const KeyOrder& order;

  [[gnu::always_inline]] int operator()(Way<Record>& way, int i) const {
    const bool linked = i == 0 ? way.nodes[0] == root : child(*way.nodes[i - 1], way.sides[i - 1]) == way.nodes[i];
    return linked ? i : refindAbove(root, key, order, way, i);
  }
};

// After the climb: the way ends at the new leaf, the class's new finger.
// Where a rotation at index `rotated` (-1: none) rebuilt the subtree below,
// the way is taken down again from the subtree's new root.
template <class Record>
void keepFinger(Record*& root, Record* leaf, std::int32_t key, const KeyOrder& order, Way<Record>& way, int rotated) {
  int i = way.depth;
  if (rotated >= 0) {
    i = rotated;
    for (Record* n = linkAt(root, way, rotated); n != leaf; n = child(*n, way.sides[i++])) {
      assert(n != nullptr && i + 1 < kMaxAvlHeight);
      way.nodes[i] = n;
      way.sides[i] = sideFor(*n, key, order);
    }
  }
  way.nodes[i] = leaf;
  way.depth = i + 1;
}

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
  Finger<Record>* finger = detail::fingerOf(fingers, key);
  if (finger == nullptr) return makeRecord<Record>(*fingers.arena);
  if (finger->nextRecord == finger->recordsEnd) {
    constexpr std::size_t kCount = kClassRunBytes / sizeof(Record);
    finger->nextRecord = static_cast<Record*>(fingers.arena->allocate(kCount * sizeof(Record), alignof(Record)));
    finger->recordsEnd = finger->nextRecord + kCount;
  }
  return ::new (finger->nextRecord++) Record{};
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

namespace detail {

// The insertion of both schemes from a key class's finger: the class's way
// carried past the finger, then the scheme's own climb along it, confirming
// each link above; the specified insertion for a key without a finger.
template <class Record>
void insertByFinger(Record*& root, Record* leaf, const KeyOrder& order, KeyFingers<Record>& fingers) {
  constexpr bool kFactors = BalanceRecord<Record>;
  const std::int32_t key = entryKey(*leaf, order);
  Finger<Record>* finger = fingerFor(fingers, order, key);
  if (finger == nullptr) {
    TREE_WITNESS(WithoutFinger);
    if constexpr (kFactors)
      dodaj(root, leaf, order);
    else
      root = ubaci(root, leaf, order);
    return;
  }
  TREE_WITNESS(Finger);
  Way<Record>& way = finger->way;
  wayPastFinger(root, key, order, way);
  const ConfirmAbove<Record> confirm{root, key, order};
  if constexpr (kFactors) {
    hangAndClimbToLeaf(root, way, leaf, confirm);
  } else {
    int rotated = -1;
    root = hangAndClimb(root, way, leaf, rotated, confirm);
    keepFinger(root, leaf, key, order, way, rotated);
  }
}

}  // namespace detail

// Links `leaf` (its `val` and key set, `bal` 0, no children) into the tree at
// `root` exactly where, and with exactly the factors and rotations, `dodaj`
// (avl/balance.h) would: the way past the class's finger, then dodaj's climb.
template <BalanceRecord Record>
void dodajByFinger(Record*& root, Record* leaf, const KeyOrder& order, KeyFingers<Record>& fingers) {
  detail::insertByFinger(root, leaf, order, fingers);
}

// Links `leaf` (its `val` and key set, `h` 1, no children) into the tree at
// `root` exactly where, and with exactly the heights and rotations, `ubaci`
// (avl/height.h) would: the way past the class's finger, then ubaci's climb.
template <HeightRecord Record>
void ubaciByFinger(Record*& root, Record* leaf, const KeyOrder& order, KeyFingers<Record>& fingers) {
  detail::insertByFinger(root, leaf, order, fingers);
}

// Own-key groups, for the keys without a finger (digit-avl-lastlevel's
// negative values, each its own key). Their descents run into a tree of
// millions of records and miss the cache at nearly every level, one miss
// after another, and then, even in cache, take a chain of some 25 dependent
// loads. So the values come in the reader's batches (run/read_ahead.h: one
// value read as readUntilZero reads it, then those already whole in the
// buffer), and before a batch goes in, the descents of its own-key values
// run in lockstep (fast/lockstep.h), each keeping its way. Then every value
// goes in, in list order: a key with a finger by its finger, an own key by
// its way where that still leads where its descent would go, else by the
// specified insertion.
//
// Why the tree is the same. A descent's answers depend on keys alone, which
// no insertion changes, so the descent at the moment of an insertion finds
// the way found ahead exactly when the root and every link that way follows
// are still those of the tree and the link it ends in is still empty;
// wayStillLeads checks every one of them, since a finger's insertions (their
// ways kept across insertions) do not tell at what depth they changed links.
// The way found is then true from the root, as the descent's own would be,
// and the climb is dodaj's. Nothing is read ahead of the reader's batches,
// and each value is handed on as it goes in, so the reading and the give-back
// are those of readUntilZero. Where the ways are in cache anyway (sorted
// runs, a small tree) the lockstep only costs, so the gate decides, batch by
// batch, whether to run it.
inline constexpr std::size_t kOwnKeyBatch = 32;

namespace detail {

// Whether `key` has no finger under `order`, and so needs a descent of its own.
template <class Record>
constexpr bool ownKey(const KeyOrder& order, std::int32_t key) {
  const std::int64_t slot = std::int64_t{key} - KeyFingers<Record>::kLowestKey;
  return order.tieSide == TieSide::TieReject || slot < 0 || slot >= KeyFingers<Record>::kClasses;
}

}  // namespace detail

// Builds the tree of `dodaj(root, makeLeaf(value), kOrder)` for each value in
// turn, the keys with fingers by dodajByFinger, from the batches of
// readUntilZeroInBatches; `makeLeaf` makes each record, `fingers` are the
// tree's. `Gate` decides which batches' own keys descend in lockstep (tests
// script it; PrefetchGate times it).
template <KeyOrder kOrder, BalanceRecord Record, class MakeLeaf, std::size_t Capacity = kOwnKeyBatch,
          class Gate = PrefetchGate>
class OwnKeyGroups {
 public:
  OwnKeyGroups(KeyFingers<Record>& fingers, MakeLeaf makeLeaf, Gate gate = Gate{})
      : fingers_(&fingers), makeLeaf_(makeLeaf), gate_(gate) {}

  Record* root() const { return root_; }

  // Inserts the batch's values in order, each handed on as its insertion
  // starts.
  void operator()(Batch<Capacity>& batch) {
    const bool full = batch.count == static_cast<int>(Capacity);
    const bool ahead = TREE_FORCED_GATE(gate_.begin(full)) && root_ != nullptr;
    if (ahead) descendTogether(batch);
    for (int i = 0; i < batch.count; ++i) {
      batch.handOn(i);
      Record* const leaf = makeLeaf_(batch.values[i]);
      if (ahead && planned_[i])
        insertByPlan(leaf, ways_[i]);
      else
        dodajByFinger(root_, leaf, kOrder, *fingers_);
    }
    gate_.end(full);
  }

 private:
  // The descents of the batch's own keys in lockstep, each keeping its way.
  void descendTogether(const Batch<Capacity>& batch) {
    int count = 0;
    for (int j = 0; j < batch.count; ++j) {
      const std::int32_t key = quickKeyOf(kOrder, batch.values[j]);
      planned_[j] = detail::ownKey<Record>(kOrder, key);
      if (planned_[j]) going_[count++] = {root_, key, &ways_[j]};
    }
    if (count == 0) return;
    TREE_WITNESS(OwnKeysGrouped);
    descendInLockstep(going_, count, kOrder);
  }

  // The insertion of `leaf` by its way found ahead while the way still leads
  // there; else by the specified insertion, descending afresh.
  void insertByPlan(Record* leaf, Way<Record>& way) {
    if (!wayStillLeads(root_, way, -1)) {
      TREE_WITNESS(OwnKeyRedone);
      dodaj(root_, leaf, kOrder);
      return;
    }
    TREE_WITNESS(OwnKeyPlanned);
    if (way.refused) return;  // turned away, as dodaj turns it away
    int rotated = -1;
    hangAndClimb(root_, way, leaf, rotated);
  }

  KeyFingers<Record>* fingers_;
  MakeLeaf makeLeaf_;
  Record* root_ = nullptr;
  Gate gate_;
  Way<Record> ways_[Capacity]{};  // each own key's way, found ahead
  bool planned_[Capacity]{};      // whether ways_ holds the value's way
  LockstepDescent<Record, Way<Record>*> going_[Capacity]{};
};

// The root of the tree of dodaj's insertions of readUntilZero's list, each
// record made by `makeLeaf`, built by OwnKeyGroups. The builder lives on the
// heap, its ways taking some 26 KiB, and is out of line, so that it and the
// reader's batch are gone before the caller walks the tree and writes it (as
// readTreeInBatches, fast/batches.h).
template <KeyOrder kOrder, BalanceRecord Record, class MakeLeaf>
[[gnu::noinline]] Record* readTreeByFingers(Input& in, KeyFingers<Record>& fingers, MakeLeaf makeLeaf) {
  const auto builder = std::make_unique<OwnKeyGroups<kOrder, Record, MakeLeaf>>(fingers, makeLeaf);
  readUntilZeroInBatches<kOwnKeyBatch>(in, *builder);
  return builder->root();
}

}  // namespace tree
