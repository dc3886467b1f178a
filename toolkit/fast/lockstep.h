// Descents run side by side, and the gate that decides whether they pay.
//
// A descent into a tree far larger than the caches waits for memory at nearly
// every level, one miss after another. Run in lockstep, one level of each in
// turn, each asking for its next record before any of them compares, the
// misses of a group of descents overlap instead. Two users share the one
// loop, each keeping each descent's way for its insertion: the value
// programs' batched builder (fast/batches.h) and the digit programs' own-key
// groups (fast/fingers.h), for the keys without a finger. Where the ways are
// in cache anyway (sorted runs, a small tree) the lockstep only costs, so
// both ask the one gate, which times the two ways now and then and keeps the
// faster.
//
// Invariant: the descents read the tree and change nothing, so whatever the
// gate decides, only the time taken depends on it.
#pragma once

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "toolkit/avl/links.h"
#include "toolkit/fast/prefetch.h"
#include "toolkit/tree/order.h"

namespace tree {

// Decides for each batch whether its descents run in lockstep ahead of it.
// Every so many batches of full size, one runs without and the next with the
// lockstep, each timed. A trial that goes against the way in force is run
// again at once, and the way changes only when the second agrees: one batch
// can be slow for reasons of its own (a page fault, an interrupt), and a
// wrong change holds until the next trial. Each trial costs a batch run the
// slower way, so trials grow rarer while they keep agreeing with the way in
// force, from every kFirstPeriod batches to every kLongestPeriod, and come
// often again after a change. A batch that is no trial reads no clock.
// `Clock` is std::chrono's steady clock but in the gate's own tests.
template <class Clock>
class BasicPrefetchGate {
 public:
  // Whether the batch about to run descends in lockstep; `full` says the
  // batch is as large as a batch can be, the only size trials are run on.
  bool begin(bool full) {
    trial_ = full && phase_ < 2;
    if (trial_) started_ = Clock::now();
    return trial_ ? phase_ == 1 : on_;
  }

  // The batch has run; `full` as for begin, where a batch that turned out
  // short counts for nothing.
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

  // The outcome of a trial: whether the lockstep was the faster way.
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

// Where a descent in lockstep keeps its way: nowhere, for descents that only
// touch their records; the batched builder's keep theirs in a Way<Record>.
struct Untraced {};

// One descent among those in lockstep: the record it reaches next, its key
// and where it keeps its way.
template <class Record, class Trail = Untraced>
struct LockstepDescent {
  Record* at;
  std::int32_t key;
  [[no_unique_address]] Trail trail;
};

// The child of `n` on `side`, loaded from the one link's address: the side
// indexes the address, so a step needs neither a branch on it nor both
// links, which a record across two cache lines may hold apart. The side is
// a number here, not a choice, which the compiler would make a branch of.
template <class Record>
[[gnu::always_inline]] inline Record* childOn(Record* n, Side side) {
  using Plain = std::remove_const_t<Record>;
  constexpr std::size_t kLink = offsetof(Plain, right) - offsetof(Plain, left);
  static_assert(std::is_standard_layout_v<Plain> && kLink == sizeof(std::uintptr_t),
                "the right link just after the left, each as wide as an address");
  static_assert(static_cast<int>(Side::Left) == 0 && static_cast<int>(Side::Right) == 1);
  Record* next = nullptr;
  std::memcpy(&next, reinterpret_cast<const char*>(n) + offsetof(Plain, left) + static_cast<std::size_t>(side) * kLink,
              kLink);
  return next;
}

// Takes the descents `going[0..count)` down from their records to the empty
// links their keys reach, in lockstep. The loop is bound by its instructions
// as much as by memory: a round of the descents takes about as long as a miss,
// so each step is kept to a few instructions, and the loop keeps only the
// descents still going, all at one level: one that ends gives its place to
// the last still going, which leaves `going` reordered. Under TieReject a
// descent ends at an equal key. A descent that keeps its way notes each record
// and side there, as stepPast does, and the way's depth when it ends, refused
// where an equal key ended it; the way's first record is the descent's first,
// at level 0.
template <class Record, class Trail>
[[gnu::always_inline]] inline void descendInLockstep(LockstepDescent<Record, Trail>* going, int count,
                                                     const KeyOrder& order) {
  constexpr bool kTraced = !std::is_same_v<Trail, Untraced>;
  for (int level = 0; count > 0; ++level) {
    assert(level < kMaxAvlHeight);
    for (int g = 0; g < count;) {
      LockstepDescent<Record, Trail>& d = going[g];
      Record* const n = d.at;
      const std::int32_t nodeKey = entryKey(*n, order);
      const bool met = order.tieSide == TieSide::TieReject && d.key == nodeKey;
      const auto side = static_cast<Side>(!keyGoesLeft(order, d.key, nodeKey));
      if constexpr (kTraced) {
        // Noted at an equal key too, where the way's depth leaves them out.
        d.trail->nodes[level] = n;
        d.trail->sides[level] = side;
      }
      Record* const next = childOn(n, side);
      if (next != nullptr && !met) {
        prefetchRecord(next);
        d.at = next;
        ++g;
        continue;
      }
      if constexpr (kTraced) {
        d.trail->refused = met;
        d.trail->depth = met ? level : level + 1;
      }
      d = going[--count];  // ended: the last descent still going takes its place
    }
  }
}

// Whether `way`, a descent's way found before some insertions, is still the
// one the descent from `root` would take: the descent's answers depend on
// keys alone, so it is when the root and every link it followed are those
// of the tree and the link it ends in is still empty. Only links from depth
// `from` down are looked at, for a caller that knows those above unchanged;
// -1 looks at the root's link too. A refused way stays refused: under
// TieReject the descent meets a key already in the tree whatever the
// rotations did. Every link is checked without a branch on its side, which
// would be mispredicted at half the levels, and by the one link it took.
template <class Record>
bool wayStillLeads(const Record* root, const Way<Record>& way, int from) {
  if (way.refused) return true;
  if (way.depth == 0) return false;
  bool leads = from >= 0 || way.nodes[0] == root;
  for (int i = std::max(from, 0); i < way.depth; ++i) {
    const Record* n = way.nodes[i];
    const Record* next = i + 1 < way.depth ? way.nodes[i + 1] : nullptr;
    leads &= childOn(n, way.sides[i]) == next;
  }
  return leads;
}

}  // namespace tree
