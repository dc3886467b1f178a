// Faster ways to the trees that `ubaci` (avl/height.h) and `dodaj`
// (avl/balance.h) build value by value. The builder below makes, for every
// value in list order, exactly the insertion the plain call would make: the
// same descent's answer, the same leaf, the same climb through the same
// functions, so the tree, every link and every `h` or `bal` are those of the
// plain calls. What differs is only how the way down is found and when its
// records are loaded:
//
// - The spines. A key that goes right of the last record in order goes right
//   at every record of the right spine (the records from the root down the
//   right links), so its way is that spine and needs no descent; the same
//   holds on the left for a key left of the first record. Each spine is kept
//   across insertions: a new end record is appended, the one record a
//   rotation moves down leaves it, and a rotation at one of its records from
//   any other insertion has it walked again below that record. A key inside
//   a spine's end but past the record above it follows the spine down to the
//   end and needs a descent of a level or two from there. On sorted input,
//   repeats included, that replaces a chain of dependent loads, one per
//   level, with next to none.
//   Invariant: between any two insertions `spines_` holds the left and the
//   right spine of the tree, each with every side its own, the first and the
//   last record in order at their ends, and `endKeys_` and `aboveEndKeys_`
//   hold the keys of each end and of the record above it.
// - Descents in lockstep (fast/lockstep.h). Before a batch of values is
//   inserted, the descents of its keys that follow no spine run in lockstep,
//   so that their misses to memory overlap where one descent would wait for
//   each in turn, which is where the time goes on a tree far larger than the
//   caches. Each insertion then takes the way found for it if that way still
//   leads where its own descent would go, checked link by link from the
//   highest link the batch's earlier insertions changed, and descends afresh
//   otherwise. The gate of fast/lockstep.h decides which batches descend so.
//   Invariant: a way is taken only if the descent at the moment of the
//   insertion would find the same way; between insertions `changedFrom_` is
//   at most the depth of every link the batch has changed.
// - Repeats turned away by a set of the tree's keys (fast/repeat_filter.h),
//   under TieReject and only while repeats are common. A key in the set at
//   the start of a batch is in the tree at its turn, since records are never
//   taken out, so the batch's keys are looked up together before any of them
//   is inserted, and those found neither descend in lockstep nor at their
//   turn. A repeat of a key inserted earlier in the same batch is not found
//   and is turned away by its descent, as without the set.
//   Invariant: while the filter is on, every record the builder makes has its
//   key added to the set.
//
// The records stay in the arena in arrival order: a layout in key order
// would need the whole list, repeats included, before the first insertion,
// and neither it nor smaller records made these descents faster
// (bench/avl_bench.cpp says how that was measured).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/avl/links.h"
#include "toolkit/fast/lockstep.h"
#include "toolkit/fast/repeat_filter.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/run/read_ahead.h"
#include "toolkit/tree/order.h"

namespace tree {

// Values per batch: enough independent misses to keep the memory system busy.
inline constexpr std::size_t kFetchBatch = 32;

namespace detail {

// How each scheme hangs a leaf at the end of a way: its climb, that of
// avl/height.h or of avl/balance.h. Returns the index on the way of the record
// a rotation moved down, or -1. The builder calls the schemes only here.
template <HeightRecord Record>
int hang(Record*& root, const Way<Record>& way, Record* leaf) {
  int rotated = -1;
  root = hangAndClimb(root, way, leaf, rotated);
  return rotated;
}

template <BalanceRecord Record>
int hang(Record*& root, const Way<Record>& way, Record* leaf) {
  int rotated = -1;
  hangAndClimb(root, way, leaf, rotated);
  return rotated;
}

// Whether the way down went to `side` at each of its first `count` steps,
// which puts the record it then reached on that side's spine.
inline bool wentThroughout(const Side* sides, int count, Side side) {
  for (int i = 0; i < count; ++i)
    if (sides[i] != side) return false;
  return true;
}

}  // namespace detail

// Builds the tree of the plain insertion, `root = ubaci(arena, root, value,
// kOrder)` or `dodaj(arena, root, value, kOrder)`, for each value in turn,
// from the batches of readUntilZeroInBatches. `makeLeaf(value)` makes the
// record the value form would make. The order is fixed at compile time, as
// the programs' are, so that its tests fold away in the inner loops. `Gate`
// decides which batches are descended in lockstep (tests script it;
// PrefetchGate times it).
template <KeyOrder kOrder, class MakeLeaf, std::size_t Capacity = kFetchBatch, class Gate = PrefetchGate>
class BatchedBuilder {
 public:
  using Record = std::remove_pointer_t<std::invoke_result_t<MakeLeaf&, std::int32_t>>;
  static_assert(LinkedRecord<Record>);

  explicit BatchedBuilder(MakeLeaf makeLeaf, Gate gate = Gate{}) : makeLeaf_(makeLeaf), gate_(gate) {
    for (const Side side : {Side::Left, Side::Right})
      for (Side& taken : spine(side).sides) taken = side;
  }

  Record* root() const { return root_; }

  // Inserts the batch's values in order, each handed on as its insertion
  // starts (or, for a repeat the filter knows, as it is turned away).
  void operator()(Batch<Capacity>& batch) {
    const bool full = batch.count == static_cast<int>(Capacity);
    const bool ahead = TREE_FORCED_GATE(gate_.begin(full)) && root_ != nullptr;
    TREE_WITNESS_EITHER(ahead, LockstepBatch, PlainBatch);
    changedFrom_ = kMaxAvlHeight;
    const std::size_t recordsBefore = records_;
    const bool filtering = kFilters && filter_.on();
    if (filtering) markKnown(batch);
    if (ahead) descendTogether(batch, filtering);
    for (int i = 0; i < batch.count; ++i) {
      batch.handOn(i);
      if (filtering && known_[i]) {
        TREE_WITNESS(KnownRepeat);
        continue;
      }
      insert(batch.values[i], ahead && planned_[i] ? &ways_[i] : nullptr);
    }
    gate_.end(full);
    if constexpr (kFilters) watchRepeats(batch.count, records_ - recordsBefore);
  }

 private:
  // Where an insertion goes: to the end of `way`, whose first `known` steps
  // are those of spine `along`; or, with no way, past the end of that spine.
  struct Choice {
    const Way<Record>* way;
    Side along = Side::Right;
    int known = 0;
  };

  Way<Record>& spine(Side side) { return spines_[index(side)]; }
  const Way<Record>& spine(Side side) const { return spines_[index(side)]; }

  static int index(Side side) { return side == Side::Left ? 0 : 1; }

  // Only TieReject turns keys away; under the other sides every value is
  // inserted and the filter is never compiled in.
  static constexpr bool kFilters = kOrder.tieSide == TieSide::TieReject;
  // Values from one judgement of the filter to the next.
  static constexpr std::size_t kRepeatWindow = 256 * Capacity;

  // The record for `value`, its key joining the filter's set while it is on.
  Record* newLeaf(std::int32_t value) {
    Record* made = makeLeaf_(value);
    ++records_;
    if constexpr (kFilters) filter_.joined(entryKey(*made, kOrder));
    return made;
  }

  // Whether `key` is inside both spines' ends, where its insertion would
  // descend; past them it follows a spine, which is cheaper than a lookup.
  bool insideSpines(std::int32_t key) const {
    return !goes(Side::Left, key, keyAboveEnd(Side::Left)) && !goes(Side::Right, key, keyAboveEnd(Side::Right));
  }

  // known_[j]: whether the filter's set holds the key of value j. The slots
  // are all asked for before the first is read, so that their misses overlap.
  void markKnown(const Batch<Capacity>& batch) {
    const KeySet& keys = filter_.keys();
    for (int j = 0; j < batch.count; ++j) keys.prefetchFor(keyOf(kOrder, batch.values[j]));
    for (int j = 0; j < batch.count; ++j) {
      const std::int32_t key = keyOf(kOrder, batch.values[j]);
      known_[j] = root_ != nullptr && insideSpines(key) && keys.contains(key);
    }
  }

  // The filter judged after a batch of `values`, `fresh` of which made
  // records, and built or dropped as it decides.
  void watchRepeats(int values, std::size_t fresh) {
    const auto count = static_cast<std::size_t>(values);
    switch (filter_.judge(count, count - fresh, records_)) {
      case RepeatFilter::Verdict::Build:
        TREE_WITNESS(RepeatFilterBuilt);
        filter_.build(root_, records_, [](const Record& record) { return entryKey(record, kOrder); });
        break;
      case RepeatFilter::Verdict::Drop:
        TREE_WITNESS(RepeatFilterDropped);
        break;
      case RepeatFilter::Verdict::Keep:
        break;
    }
  }

  // The keys of a spine's end and of the record above it (the end again when
  // the spine is the root alone), kept beside the spine: the first record
  // of a long sorted run is long out of the cache. A key past the one above
  // the end on the spine's side is past every record above it too.
  std::int32_t keyOfEnd(Side side) const { return endKeys_[index(side)]; }
  std::int32_t keyAboveEnd(Side side) const { return aboveEndKeys_[index(side)]; }

  void noteEnds(Side side) {
    const Way<Record>& way = spine(side);
    endKeys_[index(side)] = entryKey(*way.nodes[way.depth - 1], kOrder);
    aboveEndKeys_[index(side)] = entryKey(*way.nodes[way.depth >= 2 ? way.depth - 2 : 0], kOrder);
  }

  // Whether `key` goes to `side` of a record whose key is `nodeKey`.
  bool goes(Side side, std::int32_t key, std::int32_t nodeKey) const {
    return keyGoesLeft(kOrder, key, nodeKey) == (side == Side::Left);
  }

  // One insertion, as the plain one makes it. `planned` is the value's way
  // found ahead, if any.
  void insert(std::int32_t value, const Way<Record>* planned) {
    if (root_ == nullptr) {
      plantRoot(value);
      return;
    }
    const std::int32_t key = keyOf(kOrder, value);
    const Choice choice = chooseWay(key, planned);
    if (choice.way == nullptr)
      hangPastSpine(value, key, choice.along);
    else if (!choice.way->refused)
      hangAndRespine(value, *choice.way, choice.along, choice.known);
  }

  // The first record, which is the whole of both spines.
  void plantRoot(std::int32_t value) {
    root_ = newLeaf(value);
    for (const Side side : {Side::Left, Side::Right}) {
      spine(side).nodes[0] = root_;
      spine(side).depth = 1;
      noteEnds(side);
    }
  }

  // Where the descent for `key` would go: `planned` while it still leads
  // there; a spine, past its end or down to it; or else a descent of its own.
  Choice chooseWay(std::int32_t key, const Way<Record>* planned) {
    if (planned != nullptr && stillLeads(*planned)) {
      TREE_WITNESS(PlannedWay);
      return {planned};
    }
    TREE_WITNESS_IF(planned != nullptr, RefusedPlan);
    const bool pastLeft = goes(Side::Left, key, keyAboveEnd(Side::Left));
    const bool pastRight = goes(Side::Right, key, keyAboveEnd(Side::Right));
    if (!(pastLeft | pastRight)) {
      // Inside both spines, as most keys of most lists are. The two tests
      // are joined without a branch, so only this one is predicted.
      TREE_WITNESS(Descent);
      descend(root_, key, kOrder, own_);
      return {&own_};
    }
    TREE_WITNESS(Spine);
    const Side along = pastRight ? Side::Right : Side::Left;
    if (goes(along, key, keyOfEnd(along))) return {nullptr, along};
    return {&downSpine(key, along), along, spine(along).depth - 1};
  }

  // The way of a key inside the end of spine `along` but past the record
  // above it, and so past every one above that: the spine down to its end,
  // and a descent from there, as an equal key under TieLeft takes on sorted
  // input. Under TieReject an equal key would meet the record above.
  const Way<Record>& downSpine(std::int32_t key, Side along) {
    Way<Record>& own = own_;
    own.refused = kOrder.tieSide == TieSide::TieReject && key == keyAboveEnd(along);
    if (own.refused) return own;
    const Way<Record>& followed = spine(along);
    const int above = followed.depth - 1;
    std::copy_n(followed.nodes, above, own.nodes);
    std::copy_n(followed.sides, above, own.sides);
    own.depth = above;
    for (Record* n = followed.nodes[above]; n != nullptr; n = stepDown(n, key, kOrder, own)) {
    }
    return own;
  }

  // The insertion of a key past the end of spine `along`, whose way is the
  // whole spine. Under TieReject an equal key would meet its end.
  void hangPastSpine(std::int32_t value, std::int32_t key, Side along) {
    if (kOrder.tieSide == TieSide::TieReject && key == keyOfEnd(along)) return;
    Record* leaf = newLeaf(value);
    const int rotated = hangAt(spine(along), leaf);
    extendSpine(along, rotated, leaf);
  }

  // The insertion at the end of `way`, whose first `known` steps are those
  // of spine `along`: a rotation at a spine record changes that spine, one
  // below it cannot. Such a way never runs along a whole spine (a way found
  // ahead or by a descent of its own belongs to a key inside both spines'
  // ends, one down a spine leaves it at its end), so no spine grows here.
  void hangAndRespine(std::int32_t value, const Way<Record>& way, Side along, int known) {
    Record* leaf = newLeaf(value);
    const int rotated = hangAt(way, leaf);
    if (rotated < 0) return;
    for (const Side side : {Side::Left, Side::Right})
      if ((side == along && rotated <= known) || detail::wentThroughout(way.sides, rotated, side))
        respine(side, rotated);
  }

  // Hangs `leaf` at the end of `way` by the scheme's climb and notes the
  // links it changed: the empty link it filled, and with a rotation at the
  // way's record `rotated` the link above that record and links below it.
  // Heights and factors change higher up, but a descent reads only keys and
  // links. Returns `rotated`, -1 for none.
  int hangAt(const Way<Record>& way, Record* leaf) {
    const int rotated = detail::hang(root_, way, leaf);
    changedFrom_ = std::min(changedFrom_, rotated >= 0 ? rotated - 1 : way.depth - 1);
    return rotated;
  }

  // The descents of the batch's keys in lockstep, each keeping its way for
  // the key's insertion. Keys whose ways follow a spine are left out, and
  // when `filtering`, the repeats the filter knows.
  void descendTogether(const Batch<Capacity>& batch, bool filtering) {
    int count = 0;
    for (int j = 0; j < batch.count; ++j) {
      const std::int32_t key = keyOf(kOrder, batch.values[j]);
      planned_[j] = insideSpines(key) && !(filtering && known_[j]);
      if (planned_[j]) going_[count++] = {root_, key, &ways_[j]};
    }
    descendInLockstep(going_, count, kOrder);
  }

  // Whether `way`, found before the batch's earlier insertions, is still the
  // one the descent would take (wayStillLeads, fast/lockstep.h).
  //
  // Only links from depth `changedFrom_` down need looking at. Every link the
  // batch has changed belongs to a record at that depth or deeper, and a
  // rotation moves only records below the link it changes, so the records
  // above that depth are the ones the descents met, at the same depths, with
  // the same links. Insertions change links near the leaves, so this is a
  // few levels, not the whole way.
  bool stillLeads(const Way<Record>& way) const { return wayStillLeads(root_, way, changedFrom_); }

  // A spine after a rotation at its record `from`: the records above keep
  // their places and their links on that side, so the spine is walked again
  // from there only.
  void respine(Side side, int from) {
    Way<Record>& way = spine(side);
    way.depth = from;
    for (Record* n = from == 0 ? root_ : child(*way.nodes[from - 1], side); n != nullptr; n = child(*n, side)) {
      assert(way.depth < kMaxAvlHeight);
      way.nodes[way.depth++] = n;
    }
    noteEnds(side);
  }

  // A spine after an insertion past its end: the record the rotation moved
  // down, if any, leaves it, and the new end record ends it. A rotation at
  // the root also moves the other spine's first record.
  void extendSpine(Side side, int rotated, Record* leaf) {
    Way<Record>& way = spine(side);
    if (rotated >= 0) {
      for (int i = rotated; i + 1 < way.depth; ++i) way.nodes[i] = way.nodes[i + 1];
      --way.depth;
    }
    assert(way.depth < kMaxAvlHeight);
    way.nodes[way.depth++] = leaf;
    noteEnds(side);
    if (rotated == 0) respine(opposite(side), 0);
  }

  MakeLeaf makeLeaf_;
  Record* root_ = nullptr;
  Way<Record> spines_[2]{};  // the left and the right spine, each every side its own
  std::int32_t endKeys_[2]{};
  std::int32_t aboveEndKeys_[2]{};
  Gate gate_;
  Way<Record> ways_[Capacity]{};     // each value's way, found ahead
  bool planned_[Capacity]{};         // whether ways_ holds the value's way
  int changedFrom_ = kMaxAvlHeight;  // the least depth of a link the batch has changed, -1 the root's
  // Room for one insertion's own way and for the lockstep's descents, kept
  // here rather than on the stack, like the rest of the builder.
  Way<Record> own_{};
  LockstepDescent<Record, Way<Record>*> going_[Capacity]{};
  // The repeat filter's, after the rest, which the insertions of every list
  // read.
  std::size_t records_ = 0;  // records made, all of them in the tree
  RepeatFilter filter_{kRepeatWindow};
  bool known_[Capacity]{};  // while filtering, whether each value of the batch is a repeat the filter knows
};

// The builder for `kOrder` and `makeLeaf`, the order named and the leaf maker
// deduced. It lives on the heap: its ways and spines take some 28 KiB, which
// on the stack would leave a program no room under a small stack limit.
template <KeyOrder kOrder, class MakeLeaf>
std::unique_ptr<BatchedBuilder<kOrder, MakeLeaf>> makeBatchedBuilder(MakeLeaf makeLeaf) {
  return std::make_unique<BatchedBuilder<kOrder, MakeLeaf>>(makeLeaf);
}

// The root of the tree of the plain insertions of readUntilZero's list
// (`stopOnBadToken` as there), `makeLeaf` making each record, built by the
// builder above from readUntilZeroInBatches. Out of line, so that the batch
// the reader keeps on the stack is gone before the caller walks the tree and
// writes it: a walk's first calls into the C library bind their symbols then,
// which takes a few KiB of stack on top of the caller's.
template <KeyOrder kOrder, class MakeLeaf>
[[gnu::noinline]] auto* readTreeInBatches(Input& in, MakeLeaf makeLeaf, bool stopOnBadToken = false) {
  const auto builder = makeBatchedBuilder<kOrder>(makeLeaf);
  readUntilZeroInBatches<kFetchBatch>(in, *builder, stopOnBadToken);
  return builder->root();
}

}  // namespace tree
