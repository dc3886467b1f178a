// Repeats turned away without a descent. Under TieReject the keys in the tree
// are distinct and a key is turned away exactly when it is in the tree: a
// search tree holds a key on the one path that key's descent takes. So a set
// of the tree's keys answers for a repeat what its descent would, in a probe
// or two where the descent waits for memory at level after level.
//
// The set costs memory beside the tree and a probe for every fresh key, so it
// is kept only while repeats are common: the batched builder (fast/batches.h)
// counts how many values of each stretch of the list were turned away, builds
// the set from the tree when it is most of them and drops it, pages and all,
// when it is no longer a good part. On lists of distinct values it is never
// built.
//
// Invariant: while the filter is on, its set holds the key of every record in
// the tree and no other key.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "toolkit/fast/prefetch.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/walk.h"

namespace tree {

// A set of 32-bit keys by open addressing, in a PageArray: its pages are
// mapped, grown and given back as the run's other large arrays are, and a
// mapping that is refused throws std::bad_alloc as theirs do. The slots come
// in lines of one cache line each; a key hashes to a line and, when that is
// full, goes to the next line with room. A probe compares the whole line at
// once, so that it takes one load and one branch where probing slot by slot
// mispredicts at every other key. An empty slot holds 0, so the key 0 is kept
// beside the slots. At most seven eighths full: nearly every probe ends in
// its key's own line, the probe for a fresh key too, and the slots take at
// most four and a half bytes a key.
class KeySet {
 public:
  static constexpr std::size_t kLineSlots = 16;

  // Whether `key` was added since the set was made or released; asked only
  // of a set with slots (reserved, or with a key other than 0 added), so
  // that the probe needs no test for them.
  bool contains(std::int32_t key) const {
    if (key == 0) return zero_;
    for (std::size_t line = home(key);; line = (line + 1) & lineMask_) {
      const std::int32_t* slots = &slots_[line * kLineSlots];
      // Unsigned flags rather than bools, which GCC compares lane by lane.
      unsigned found = 0;
      unsigned room = 0;
      for (std::size_t i = 0; i < kLineSlots; ++i) {
        found |= static_cast<unsigned>(slots[i] == key);
        room |= static_cast<unsigned>(slots[i] == 0);
      }
      if (found != 0) return true;
      // A key is placed in the first line with room from its own, and none
      // ever leaves: a line with room ends the search.
      if (room != 0) return false;
    }
  }

  // Starts loading the line where the probe for `key` begins.
  void prefetchFor(std::int32_t key) const { prefetch(&slots_[home(key) * kLineSlots]); }

  // Adds `key`, which is not in the set.
  void add(std::int32_t key) {
    if (key == 0) {
      zero_ = true;
      return;
    }
    if (count_ + 1 > most(capacity_)) resize(std::max(2 * capacity_, kLeastCapacity));
    place(key);
    ++count_;
  }

  // Room for `count` keys without growing, before they are added.
  void reserve(std::size_t count) {
    std::size_t capacity = std::max(capacity_, kLeastCapacity);
    while (count > most(capacity)) capacity *= 2;
    if (capacity > capacity_) resize(capacity);
  }

  // Empties the set and gives its pages back.
  void release() { *this = KeySet{}; }

  // The line where the probe for `key` begins in a set of `capacity` slots,
  // for the tests.
  static std::size_t homeAmong(std::int32_t key, std::size_t capacity) {
    return static_cast<std::size_t>(hashed(key) >> shiftFor(capacity));
  }

 private:
  // One small page of slots.
  static constexpr std::size_t kLeastCapacity = 1024;

  static std::size_t most(std::size_t capacity) { return capacity / 8 * 7; }
  // Fibonacci hashing: the product's high bits depend on every bit of the
  // key, and the home line is the top bits.
  static std::uint64_t hashed(std::int32_t key) {
    return std::uint64_t{static_cast<std::uint32_t>(key)} * 0x9E3779B97F4A7C15ULL;
  }
  static int shiftFor(std::size_t capacity) { return 64 - std::countr_zero(capacity / kLineSlots); }

  // The shift is kept rather than worked out from the capacity at each probe.
  std::size_t home(std::int32_t key) const {
    assert(capacity_ > 0);
    return static_cast<std::size_t>(hashed(key) >> shift_);
  }

  void place(std::int32_t key) {
    for (std::size_t line = home(key);; line = (line + 1) & lineMask_) {
      std::int32_t* slots = &slots_[line * kLineSlots];
      std::int32_t* free = std::find(slots, slots + kLineSlots, 0);
      if (free != slots + kLineSlots) {
        *free = key;
        return;
      }
    }
  }

  // The keys moved to `capacity` slots: the new slots are mapped before the
  // old ones are given back, so memory that runs out leaves the set whole.
  void resize(std::size_t capacity) {
    assert(std::has_single_bit(capacity) && capacity >= kLeastCapacity);
    PageArray<std::int32_t> old(capacity);
    std::swap(old, slots_);
    std::fill_n(slots_.data(), capacity, 0);
    const std::size_t oldCapacity = capacity_;
    capacity_ = capacity;
    lineMask_ = capacity / kLineSlots - 1;
    shift_ = shiftFor(capacity);
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (old[i] != 0) place(old[i]);
  }

  PageArray<std::int32_t> slots_;
  std::size_t capacity_ = 0;  // slots, a power of two, or 0 before the first key
  std::size_t lineMask_ = 0;  // lines - 1
  int shift_ = 63;            // from a key's hash to its line
  std::size_t count_ = 0;     // keys in the slots
  bool zero_ = false;         // whether 0 is in the set
};

// Decides, stretch by stretch of the list, whether the set is kept, and keeps
// it. A stretch is `window` values; the filter is switched on after a
// stretch at least half of whose values were turned away, off after one of
// which less than a quarter were: between the two it stays as it is, so a
// share that wavers near one mark does not build and drop it again and again.
// Building it walks the whole tree, so after a switch off it waits for as
// many values as the tree has records before it builds again: each walk is
// paid for by values that descended the tree anyway.
class RepeatFilter {
 public:
  explicit RepeatFilter(std::size_t window) : window_(window) {}

  bool on() const { return on_; }
  const KeySet& keys() const { return keys_; }

  // A record for `key` joined the tree.
  void joined(std::int32_t key) {
    if (on_) keys_.add(key);
  }

  // What the watch decided after a batch.
  enum class Verdict : std::uint8_t { Keep, Build, Drop };

  // After a batch of `values`, `turnedAway` of them repeats, with `records`
  // in the tree now. On Build, the caller fills the set by build().
  Verdict judge(std::size_t values, std::size_t turnedAway, std::size_t records) {
    seen_ += values;
    repeats_ += turnedAway;
    sinceDrop_ += values;
    if (seen_ < window_) return Verdict::Keep;
    const std::size_t seen = seen_;
    const std::size_t repeats = repeats_;
    seen_ = 0;
    repeats_ = 0;
    if (!on_ && 2 * repeats >= seen && sinceDrop_ >= records) return Verdict::Build;
    if (on_ && 4 * repeats < seen) {
      keys_.release();
      on_ = false;
      sinceDrop_ = 0;
      return Verdict::Drop;
    }
    return Verdict::Keep;
  }

  // Switches the filter on with the keys of the `records` records of the
  // tree at `root`, each record's key given by `keyOf`.
  template <class Record, class KeyOf>
  void build(const Record* root, std::size_t records, KeyOf keyOf) {
    keys_.reserve(records);
    preOrder(root, [&](const Record& record) { keys_.add(keyOf(record)); });
    on_ = true;
  }

 private:
  KeySet keys_;
  std::size_t window_;
  std::size_t seen_ = 0;       // values of the stretch so far
  std::size_t repeats_ = 0;    // of which turned away
  std::size_t sinceDrop_ = 0;  // values since the filter was last switched off, or since the start
  bool on_ = false;
};

}  // namespace tree
