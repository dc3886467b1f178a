// Faster ways to the trees that `ubaci` (avl/height.h) and `dodaj`
// (avl/balance.h) build value by value. Each builder below makes, for every
// value in list order, exactly the insertion the plain call would make: the
// same descent's answer, the same leaf, the same fix-up through the same
// detail functions, so the tree, every link and every `h` or `bal` are those of
// the plain calls. What differs is only how the path is found and when its
// records are loaded:
//
// - The spine fingers. A key that goes right of the last record in order goes
//   right at every record of the right spine (the records from the root down
//   the right links), so its way is that spine and needs no descent; the
//   same holds on the left for a key left of the first record. Each spine is
//   kept across insertions: a new end record is appended, the one record a
//   rotation moves down leaves it, and a rotation at one of its records from
//   any other insertion has it walked again below that record. A key inside
//   a spine's end but past the record above it follows the spine down to the
//   end and needs a descent of a level or two from there. On sorted input,
//   repeats included, that replaces a chain of dependent loads, one per
//   level, with next to none.
//   Invariant: between any two insertions `spines_` holds the left and the
//   right spine of the tree, each with every side its own, the first and
//   the last record in order at their ends, and `endKeys_` and
//   `aboveEndKeys_` hold the keys of each end and of the record above it.
// - Group prefetch. Before a batch of values is inserted, their descents run
//   in lockstep, each asking for its next record, so that a batch of
//   independent misses to memory overlap where one descent would wait for
//   each in turn. On a tree far larger than the caches that cuts most of the
//   time. Each insertion then takes the way found for it if that way still
//   leads where its own descent would go, checked link by link from the
//   highest link the batch's earlier insertions changed, and descends afresh
//   otherwise. Where ways are in cache anyway (descending runs, a small tree)
//   the lockstep only costs, so a gate times both ways now and then and keeps
//   the faster.
//   Invariant: the descents change nothing, and a way is taken only if the
//   descent at the moment of the insertion would find the same way; between
//   insertions `settled_` is at most the depth of every link the batch has
//   changed.
//
// The records stay in the arena in arrival order. Laid out in key order
// (ranked by a sort of the whole list first) or as 16-byte records with
// 32-bit links, a build of a million random values with these descents took
// as long as it does now, and the first would need the whole list, repeats
// included, before the first insertion.
#pragma once

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/avl/links.h"
#include "toolkit/fast/prefetch.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/run/read_ahead.h"
#include "toolkit/tree/order.h"

namespace tree {

// Values per batch: enough independent misses to keep the memory system busy.
inline constexpr std::size_t kFetchBatch = 32;

// Decides for each batch whether to fetch its paths ahead. Every so many
// batches of full size, one runs without and the next with the prefetch,
// each timed. A trial that goes against the way in force is run again at
// once, and the way changes only when the second agrees: one batch can be
// slow for reasons of its own (a page fault, an interrupt), and a wrong
// change holds until the next trial. Each trial costs a batch run the slower
// way, so trials grow rarer while they keep agreeing with the way in force,
// from every kFirstPeriod batches to every kLongestPeriod, and come often
// again after a change. Only the time taken depends on it. `Clock` is
// std::chrono's steady clock but in the gate's own tests.
template <class Clock>
class BasicPrefetchGate {
 public:
  // Whether the batch about to run fetches its paths; `full` says the batch
  // is as large as a batch can be, the only size trials are run on.
  bool begin(bool full) {
    trial_ = full && phase_ < 2;
    if (trial_) started_ = Clock::now();
    return trial_ ? phase_ == 1 : on_;
  }

  void end(bool full) {
    if (!full) return;
    if (trial_) {
      trialTime_[phase_] = Clock::now() - started_;
      if (phase_ == 1) judge(trialTime_[1] < trialTime_[0]);
    }
    phase_ = phase_ + 1 >= period_ ? 0 : phase_ + 1;
  }

 private:
  static constexpr int kFirstPeriod = 64;
  static constexpr int kLongestPeriod = 1024;

  // The outcome of a trial: whether the prefetch was the faster way.
  void judge(bool faster) {
    if (faster == on_) {
      doubted_ = false;
      period_ = std::min(2 * period_, kLongestPeriod);
    } else if (doubted_) {
      on_ = faster;
      doubted_ = false;
      period_ = kFirstPeriod;
    } else {
      doubted_ = true;
      phase_ = -1;  // the trial again, from the next batch
    }
  }

  int period_ = kFirstPeriod;  // full batches from one trial to the next
  int phase_ = 0;              // full batches since the last trial began
  bool on_ = true;
  bool doubted_ = false;  // the last trial went against on_
  bool trial_ = false;
  typename Clock::time_point started_;
  typename Clock::duration trialTime_[2]{};
};

using PrefetchGate = BasicPrefetchGate<std::chrono::steady_clock>;

namespace detail {

// How each scheme hangs a leaf at the end of a way: the climb of avl/height.h
// or the fix-up of avl/balance.h. Returns the index on the way of the record
// a rotation moved down, or -1.
template <HeightRecord Record>
int hang(Record*& root, const Way<Record>& way, Record* leaf) {
  int rotated = -1;
  root = hangAndClimb(root, way, leaf, rotated);
  return rotated;
}

template <BalanceRecord Record>
int hang(Record*& root, const Way<Record>& way, Record* leaf) {
  int rotated = -1;
  hangAndSettle(root, way, leaf, rotated);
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

// The tree of the plain insertion, `root = ubaci(arena, root, value, kOrder)`
// or `dodaj(arena, root, value, kOrder)`, for each value in turn, built from
// the batches of readUntilZeroInBatches. `makeLeaf(value)` makes the record
// the value form would make. The order is fixed at compile time, as the
// programs' are, so that its tests fold away in the inner loops. `Gate`
// decides which batches are descended in lockstep (tests script it;
// PrefetchGate times it).
template <KeyOrder kOrder, class MakeLeaf, std::size_t Capacity = kFetchBatch, class Gate = PrefetchGate>
class InsertInBatches {
 public:
  using Record = std::remove_pointer_t<std::invoke_result_t<MakeLeaf&, std::int32_t>>;
  static_assert(LinkedRecord<Record>);

  explicit InsertInBatches(MakeLeaf makeLeaf, Gate gate = Gate{}) : makeLeaf_(makeLeaf), gate_(gate) {
    for (const Side side : {Side::Left, Side::Right})
      for (Side& taken : spine(side).sides) taken = side;
  }

  Record* root() const { return root_; }

  void operator()(Batch<Capacity>& batch) {
    const bool full = batch.count == static_cast<int>(Capacity);
    const bool ahead = TREE_FORCED_GATE(gate_.begin(full)) && root_ != nullptr;
    TREE_WITNESS_EITHER(ahead, LockstepBatch, PlainBatch);
    settled_ = kMaxAvlHeight;
    if (ahead) descendTogether(batch);
    for (int i = 0; i < batch.count; ++i) {
      batch.handOn(i);
      insert(batch.values[i], ahead && planned_[i] ? &ways_[i] : nullptr);
    }
    gate_.end(full);
  }

 private:
  Way<Record>& spine(Side side) { return spines_[index(side)]; }
  const Way<Record>& spine(Side side) const { return spines_[index(side)]; }

  static int index(Side side) { return side == Side::Left ? 0 : 1; }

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
  // found ahead, if any, which is taken when it still leads where the descent
  // would.
  void insert(std::int32_t value, const Way<Record>* planned) {
    const std::int32_t key = keyOf(kOrder, value);
    if (root_ == nullptr) {  // the first record, both spines
      root_ = makeLeaf_(value);
      for (const Side side : {Side::Left, Side::Right}) {
        spine(side).nodes[0] = root_;
        spine(side).depth = 1;
        noteEnds(side);
      }
      return;
    }
    Way<Record>& own = own_;
    const Way<Record>* way = nullptr;
    Side along = Side::Right;  // the spine the way is known to follow, for `known` steps
    int known = 0;
    if (planned != nullptr && stillLeads(*planned)) {
      TREE_WITNESS(PlannedWay);
      way = planned;
    } else if (const bool pastLeft = goes(Side::Left, key, keyAboveEnd(Side::Left)),
               pastRight = goes(Side::Right, key, keyAboveEnd(Side::Right));
               !(pastLeft | pastRight)) {
      // Inside both spines, as most keys of most lists are: a descent. The
      // two tests are joined without a branch, so only this one is predicted.
      TREE_WITNESS(Descent);
      TREE_WITNESS_IF(planned != nullptr, RefusedPlan);
      descend(root_, key, kOrder, own);
      way = &own;
    } else {
      TREE_WITNESS(Spine);
      TREE_WITNESS_IF(planned != nullptr, RefusedPlan);
      along = pastRight ? Side::Right : Side::Left;
      const Way<Record>& followed = spine(along);
      if (goes(along, key, keyOfEnd(along))) {
        // Past the end of a spine: the way is the whole spine, and an equal
        // key under TieReject would meet its end.
        if (kOrder.tieSide == TieSide::TieReject && key == keyOfEnd(along)) return;
        Record* leaf = makeLeaf_(value);
        const int rotated = detail::hang(root_, spine(along), leaf);
        settle(spine(along), rotated);
        extendSpine(along, rotated, leaf);
        return;
      }
      // Inside the end of a spine but past the record above it, and so past
      // every one above that: the way follows the spine down to its end and
      // leaves it there, as an equal key under TieLeft does on sorted input.
      // Under TieReject an equal key would meet the record above.
      if (kOrder.tieSide == TieSide::TieReject && key == keyAboveEnd(along)) return;
      std::copy_n(followed.nodes, followed.depth - 1, own.nodes);
      std::copy_n(followed.sides, followed.depth - 1, own.sides);
      own.depth = known = followed.depth - 1;
      own.refused = false;
      for (Record* n = followed.nodes[known]; n != nullptr; n = stepDown(n, key, kOrder, own)) {
      }
      way = &own;
    }
    if (way->refused) return;
    // A way found ahead belongs to a key inside both spines' ends, whose way
    // can never run along a whole spine; so no insertion but the fingers'
    // ends a spine.
    Record* leaf = makeLeaf_(value);
    const int rotated = detail::hang(root_, *way, leaf);
    settle(*way, rotated);
    // A rotation at a spine record changes that spine; one below it cannot.
    if (rotated < 0) return;
    for (const Side side : {Side::Left, Side::Right})
      if ((side == along && rotated <= known) || detail::wentThroughout(way->sides, rotated, side))
        respine(side, rotated);
  }

  // The descents of the batch's keys in lockstep, one level of each in turn,
  // each asking for its next record before any of them is compared, so that
  // their misses overlap. Keys whose ways follow a spine are left out. The
  // loop is bound by its instructions more than by memory, so it keeps only
  // the descents still going, all at one level, and a way learns its depth
  // when it ends.
  void descendTogether(const Batch<Capacity>& batch) {
    Descent* const going = going_;  // the descents still going
    int count = 0;
    const std::int32_t leftEdge = keyAboveEnd(Side::Left);
    const std::int32_t rightEdge = keyAboveEnd(Side::Right);
    for (int j = 0; j < batch.count; ++j) {
      const std::int32_t key = keyOf(kOrder, batch.values[j]);
      planned_[j] = !goes(Side::Left, key, leftEdge) && !goes(Side::Right, key, rightEdge);
      if (!planned_[j]) continue;
      ways_[j].refused = false;  // its depth is set where it ends
      going[count++] = {root_, key, &ways_[j]};
    }
    for (int level = 0; count > 0; ++level) {
      for (int g = 0; g < count;) {
        Descent& d = going[g];
        Way<Record>& way = *d.way;
        const std::int32_t nodeKey = entryKey(*d.at, kOrder);
        Record* next = nullptr;
        if (kOrder.tieSide == TieSide::TieReject && d.key == nodeKey) {
          way.refused = true;
        } else {
          next = stepPast(d.at, d.key, nodeKey, kOrder, way, level);
        }
        if (next != nullptr) {
          prefetchRecord(next);
          d.at = next;
          ++g;
          continue;
        }
        way.depth = way.refused ? level : level + 1;
        d = going[--count];  // ended: the last descent still going takes its place
      }
    }
  }

  // Notes the links an insertion along `way` changed: the empty link it
  // filled, and with a rotation at the way's record `rotated` the link above
  // that record and links below it. Heights and factors change higher up, but
  // a descent reads only keys and links.
  void settle(const Way<Record>& way, int rotated) {
    const int changed = rotated >= 0 ? rotated - 1 : way.depth - 1;
    settled_ = std::min(settled_, changed);
  }

  // Whether `way`, found before the batch's earlier insertions, is still the
  // one the descent would take. The descent's answers depend on keys alone,
  // so it is when the root and every link it followed are unchanged and the
  // link it ends in is still empty. A refused way stays refused: under
  // TieReject the descent meets a key already in the tree whatever the
  // rotations did.
  //
  // Only links from depth `settled_` down need looking at. Every link the
  // batch has changed belongs to a record at that depth or deeper, and a
  // rotation moves only records below the link it changes, so the records
  // above that depth are the ones the descents met, at the same depths, with
  // the same links. Insertions change links near the leaves, so this is a
  // few levels, not the whole way.
  bool stillLeads(const Way<Record>& way) const {
    if (way.refused) return true;
    if (way.depth == 0) return false;
    // Every link checked without a branch on its side, which would be
    // mispredicted at half the levels.
    bool leads = settled_ >= 0 || way.nodes[0] == root_;
    for (int i = std::max(settled_, 0); i < way.depth; ++i) {
      const Record* n = way.nodes[i];
      const Record* next = i + 1 < way.depth ? way.nodes[i + 1] : nullptr;
      const bool left = way.sides[i] == Side::Left;
      leads &= (left & (n->left == next)) | (!left & (n->right == next));
    }
    return leads;
  }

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
  Way<Record> ways_[Capacity]{};  // each value's way, found ahead
  bool planned_[Capacity]{};      // whether ways_ holds the value's way
  int settled_ = kMaxAvlHeight;   // the least depth of a link the batch has changed, -1 the root's
  // Room for one insertion's own way and for the lockstep's descents, kept
  // here rather than on the stack, like the rest of the builder.
  Way<Record> own_{};
  struct Descent {
    Record* at;  // its next record
    std::int32_t key;
    Way<Record>* way;
  };
  Descent going_[Capacity]{};
};

// The builder for `kOrder` and `makeLeaf`, the order named and the leaf maker
// deduced. It lives on the heap: its ways and spines take some 28 KiB, which
// on the stack would leave a program no room under a small stack limit.
template <KeyOrder kOrder, class MakeLeaf>
std::unique_ptr<InsertInBatches<kOrder, MakeLeaf>> insertInBatches(MakeLeaf makeLeaf) {
  return std::make_unique<InsertInBatches<kOrder, MakeLeaf>>(makeLeaf);
}

// The root of the tree of the plain insertions of readUntilZero's list
// (`stopOnBadToken` as there), `makeLeaf` making each record, built by the
// builder above from readUntilZeroInBatches. Out of line, so that the batch
// the reader keeps on the stack is gone before the caller walks the tree and
// writes it: a walk's first calls into the C library bind their symbols then,
// which takes a few KiB of stack on top of the caller's.
template <KeyOrder kOrder, class MakeLeaf>
[[gnu::noinline]] auto* readTreeInBatches(Input& in, MakeLeaf makeLeaf, bool stopOnBadToken = false) {
  const auto builder = insertInBatches<kOrder>(makeLeaf);
  readUntilZeroInBatches<kFetchBatch>(in, *builder, stopOnBadToken);
  return builder->root();
}

}  // namespace tree
