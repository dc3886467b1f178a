// Faster ways to the trees that `ubaci` (avl_height.h) and `dodaj`
// (avl_balance.h) build value by value. Each builder below makes, for every
// value in list order, exactly the insertion the plain call would make: the
// same descent's answer, the same leaf, the same fix-up through the same
// detail functions, so the tree, every link and every `h` or `bal` are those of
// the plain calls. What differs is only how the path is found and when its
// records are loaded:
//
// - The right-spine finger. A key that goes right of the last record in order
//   goes right at every record of the right spine (the records from the root
//   down the right links), so its path is the spine and needs no descent. The
//   spine is kept across such insertions: a new last record is appended, and
//   the one record a rotation moves down leaves it. On sorted input that
//   replaces a chain of dependent loads, one per level, with none.
//   Invariant: `spine_` holds the right spine of the tree, with every side
//   Right, and `last_` the last record in order, between any two insertions.
// - Group prefetch. Before a batch of values is inserted, their descents run
//   in lockstep, each asking for its next record, so that a batch of
//   independent misses to memory overlap where one descent would wait for
//   each in turn. On a tree far larger than the caches that cuts most of the
//   time. Each insertion then takes the way found for it if that way still
//   leads where its own descent would go, checked link by link in the cache,
//   and descends afresh otherwise. Where ways are in cache anyway (descending
//   runs, a small tree) the lockstep only costs, so a gate times both ways now
//   and then and keeps the faster.
//   Invariant: the descents change nothing, and a way is taken only if the
//   descent at the moment of the insertion would find the same way.
#pragma once

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "toolkit/avl_balance.h"
#include "toolkit/avl_height.h"
#include "toolkit/avl_links.h"
#include "toolkit/order.h"
#include "toolkit/prefetch.h"
#include "toolkit/read_ahead.h"
#include "toolkit/side.h"

namespace tree {

// Values per batch: enough independent misses to keep the memory system busy.
inline constexpr std::size_t kFetchBatch = 32;

// Decides for each batch whether to fetch its paths ahead. Every kPeriod
// batches of full size, one runs without and the next with the prefetch,
// each timed per value, and the faster way holds until the next trial. Only
// the time taken depends on it.
class PrefetchGate {
 public:
  // Whether the batch about to run fetches its paths; `full` says the batch
  // is as large as a batch can be, the only size trials are run on.
  bool begin(bool full) {
    trial_ = full && phase_ < 2;
    if (trial_) started_ = std::chrono::steady_clock::now();
    return trial_ ? phase_ == 1 : on_;
  }

  void end(bool full) {
    if (!full) return;
    if (trial_) {
      trialTime_[phase_] = std::chrono::steady_clock::now() - started_;
      if (phase_ == 1) on_ = trialTime_[1] < trialTime_[0];
    }
    phase_ = phase_ + 1 == kPeriod ? 0 : phase_ + 1;
  }

 private:
  static constexpr int kPeriod = 64;
  int phase_ = 0;  // full batches since the last trial began
  bool on_ = true;
  bool trial_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::duration trialTime_[2]{};
};

namespace detail {

// How each scheme hangs a leaf at the end of a way: the climb of avl_height.h
// or the fix-up of avl_balance.h. Returns the index on the way of the record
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

// Whether the way down went right at each of its first `count` steps, which
// puts the record it then reached on the right spine.
inline bool wentRightThroughout(const Side* sides, int count) {
  for (int i = 0; i < count; ++i)
    if (sides[i] != Side::Right) return false;
  return true;
}

}  // namespace detail

// The tree of the plain insertion, `root = ubaci(arena, root, value, order)`
// or `dodaj(arena, root, value, order)`, for each value in turn, built from
// the batches of readUntilZeroInBatches. `makeLeaf(value)` makes the record
// the value form would make. `Gate` decides which batches are descended in
// lockstep (tests script it; PrefetchGate times it).
template <LinkedRecord Record, class MakeLeaf, std::size_t Capacity = kFetchBatch, class Gate = PrefetchGate>
class InsertInBatches {
 public:
  InsertInBatches(const KeyOrder& order, MakeLeaf makeLeaf, Gate gate = Gate{})
      : order_(order), makeLeaf_(makeLeaf), gate_(gate) {
    for (Side& side : spine_.sides) side = Side::Right;
  }

  Record* root() const { return root_; }

  void operator()(Batch<Capacity>& batch) {
    const bool full = batch.count == static_cast<int>(Capacity);
    const bool ahead = gate_.begin(full) && root_ != nullptr;
    if (ahead) descendTogether(batch);
    for (; batch.done < batch.count; ++batch.done)
      insert(batch.values[batch.done], ahead && planned_[batch.done] ? &ways_[batch.done] : nullptr);
    gate_.end(full);
  }

 private:
  // One insertion, as the plain one makes it. `planned` is the value's way
  // found ahead, if any, which is taken when it still leads where the descent
  // would.
  void insert(std::int32_t value, const Way<Record>* planned) {
    const std::int32_t key = keyOf(order_, value);
    if (root_ != nullptr && !keyGoesLeft(order_, key, entryKey(*last_, order_))) {
      // Right of the last record: the way is the whole spine, and an equal
      // key under TieReject would meet the last record on it.
      if (order_.tieSide == TieSide::TieReject && key == entryKey(*last_, order_)) return;
      Record* leaf = makeLeaf_(value);
      extendSpine(detail::hang(root_, spine_, leaf), leaf);
      last_ = leaf;
      // The next climb of heights up the spine reads the records left of it,
      // old ones further up: asked for now. Factors need no such reads.
      if constexpr (HeightRecord<Record>) {
        for (int i = spine_.depth - 2; i >= 0 && i >= spine_.depth - 1 - kSpineFetched; --i)
          if (const Record* other = spine_.nodes[i]->left) prefetch(other);
      }
      return;
    }
    Way<Record> own;
    const Way<Record>* way = planned;
    int rightward = 0;  // steps at the start of the way known to go right
    if (spine_.depth >= 2 && !keyGoesLeft(order_, key, entryKey(*spine_.nodes[spine_.depth - 2], order_))) {
      // Left of the last record but right of the spine record above it, and
      // so right of every one above that: the way follows the spine down to
      // the last record and leaves it there, as an equal key under TieLeft
      // does on sorted input. Under TieReject an equal key would meet that
      // record.
      if (order_.tieSide == TieSide::TieReject && key == entryKey(*spine_.nodes[spine_.depth - 2], order_)) return;
      std::copy_n(spine_.nodes, spine_.depth - 1, own.nodes);
      std::copy_n(spine_.sides, spine_.depth - 1, own.sides);
      own.depth = rightward = spine_.depth - 1;
      own.refused = false;
      for (Record* n = last_; n != nullptr; n = stepDown(n, key, order_, own)) {
      }
      way = &own;
    } else if (way == nullptr || !stillLeads(*way)) {
      descend(root_, key, order_, own);
      way = &own;
    }
    if (way->refused) return;
    Record* leaf = makeLeaf_(value);
    const int rotated = detail::hang(root_, *way, leaf);
    if (way->depth == 0) {  // the first record
      last_ = leaf;
      spine_.nodes[0] = leaf;
      spine_.depth = 1;
      return;
    }
    // A rotation at a spine record changes the spine; one below it cannot.
    if (rotated >= 0 && (rotated <= rightward || detail::wentRightThroughout(way->sides, rotated))) respine(rotated);
  }

  // The descents of the batch's keys in lockstep, one level of each in turn,
  // each asking for its next record before any of them is compared, so that
  // their misses overlap. Keys whose way follows the spine are left out.
  void descendTogether(const Batch<Capacity>& batch) {
    Record* at[Capacity];
    // A key left of this record goes left of the last one too.
    const Record* spineEnd = spine_.nodes[spine_.depth >= 2 ? spine_.depth - 2 : 0];
    const std::int32_t spineEndKey = entryKey(*spineEnd, order_);
    for (int j = 0; j < batch.count; ++j) {
      keys_[j] = keyOf(order_, batch.values[j]);
      ways_[j].depth = 0;
      ways_[j].refused = false;
      planned_[j] = keyGoesLeft(order_, keys_[j], spineEndKey);
      at[j] = planned_[j] ? root_ : nullptr;
    }
    for (int going = batch.count; going > 0;) {
      going = 0;
      for (int j = 0; j < batch.count; ++j) {
        if (at[j] == nullptr) continue;
        at[j] = stepDown(at[j], keys_[j], order_, ways_[j]);
        if (at[j] != nullptr) {
          prefetchRecord(at[j]);
          ++going;
        } else if (!ways_[j].refused) {
          fetchClimb(ways_[j]);
        }
      }
    }
  }

  // The climb after a new leaf reads the children of the records it passes,
  // and it seldom passes more than the last few: their children off the way
  // are asked for too.
  static void fetchClimb(const Way<Record>& way) {
    for (int i = way.depth - 1; i >= 0 && i >= way.depth - kClimbFetched; --i)
      if (const Record* other = child(*way.nodes[i], opposite(way.sides[i]))) prefetchRecord(other);
  }

  // Whether `way`, found before the batch's earlier insertions, is still the
  // one the descent would take. The descent's answers depend on keys alone,
  // so it is when the root and every link it followed are unchanged and the
  // link it ends in is still empty. A refused way stays refused: under
  // TieReject the descent meets a key already in the tree whatever the
  // rotations did.
  bool stillLeads(const Way<Record>& way) const {
    if (way.refused) return true;
    if (way.depth == 0) return false;
    // Every link checked without a branch on its side, which would be
    // mispredicted at half the levels.
    bool leads = way.nodes[0] == root_;
    for (int i = 0; i < way.depth; ++i) {
      const Record* n = way.nodes[i];
      const Record* next = i + 1 < way.depth ? way.nodes[i + 1] : nullptr;
      const bool left = way.sides[i] == Side::Left;
      leads &= (left & (n->left == next)) | (!left & (n->right == next));
    }
    return leads;
  }

  // The spine after a rotation at its record `from`: the records above keep
  // their places and their right links, so the spine is walked again from
  // there only.
  void respine(int from) {
    spine_.depth = from;
    for (Record* n = from == 0 ? root_ : spine_.nodes[from - 1]->right; n != nullptr; n = n->right) {
      assert(spine_.depth < kMaxAvlHeight);
      spine_.nodes[spine_.depth++] = n;
    }
  }

  // The spine after a finger insertion: the record the rotation moved down,
  // if any, leaves it, and the new last record ends it.
  void extendSpine(int rotated, Record* leaf) {
    if (rotated >= 0) {
      for (int i = rotated; i + 1 < spine_.depth; ++i) spine_.nodes[i] = spine_.nodes[i + 1];
      --spine_.depth;
    }
    assert(spine_.depth < kMaxAvlHeight);
    spine_.nodes[spine_.depth++] = leaf;
  }

  static constexpr int kClimbFetched = 3;
  static constexpr int kSpineFetched = 4;

  KeyOrder order_;
  MakeLeaf makeLeaf_;
  Record* root_ = nullptr;
  Record* last_ = nullptr;  // the last record in order
  Way<Record> spine_{};     // the right spine, every side Right
  Gate gate_;
  std::int32_t keys_[Capacity]{};
  Way<Record> ways_[Capacity]{};  // each value's way, found ahead
  bool planned_[Capacity]{};      // whether ways_ holds the value's way
};

template <class MakeLeaf>
InsertInBatches(const KeyOrder&, MakeLeaf)
    -> InsertInBatches<std::remove_pointer_t<std::invoke_result_t<MakeLeaf&, std::int32_t>>, MakeLeaf>;

}  // namespace tree
