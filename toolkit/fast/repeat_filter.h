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

// A set of 32-bit keys by open addressing, for the few keys that the packed
// lines of KeySet below have no room for. Its slots come in lines of one
// cache line each; a key hashes to a line and, when that is full, goes to the
// next line with room. A probe compares the whole line at once, so that it
// takes one load and one branch where probing slot by slot mispredicts at
// every other key. An empty slot holds 0, so the key 0 is kept beside the
// slots. At most seven eighths full.
class SpillSet {
 public:
  static constexpr std::size_t kLineSlots = 16;

  // Whether `key` was added since the set was made.
  bool contains(std::int32_t key) const {
    if (key == 0) return zero_;
    if (capacity_ == 0) return false;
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

  bool empty() const { return count_ == 0 && !zero_; }

  // Calls `visit` with every key of the set.
  template <class Visit>
  void forEach(Visit&& visit) const {
    if (zero_) visit(std::int32_t{0});
    for (std::size_t i = 0; i < capacity_; ++i)
      if (slots_[i] != 0) visit(slots_[i]);
  }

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
    PageArray<std::int32_t> old(capacity, Pages::Small);
    std::swap(old, slots_);
    std::fill_n(slots_.data(), capacity, 0);
    const std::size_t oldCapacity = capacity_;
    capacity_ = capacity;
    lineMask_ = capacity / kLineSlots - 1;
    shift_ = shiftFor(capacity);
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (old[i] != 0) place(old[i]);
  }

  PageArray<std::int32_t> slots_{Pages::Small};
  std::size_t capacity_ = 0;  // slots, a power of two, or 0 before the first key
  std::size_t lineMask_ = 0;  // lines - 1
  int shift_ = 63;            // from a key's hash to its line
  std::size_t count_ = 0;     // keys in the slots
  bool zero_ = false;         // whether 0 is in the set
};

// A set of 32-bit keys in packed lines, in a PageArray: its pages are mapped
// and grown as the run's other large arrays are, and a mapping that is refused
// throws std::bad_alloc as theirs do. It takes some two to three bytes a key
// where an open-addressed set of the keys themselves takes four and a half to
// nine, which is what keeps a run whose list repeats a few hundred thousand
// values within the memory of the plain insertions.
//
// A key is first mixed by a bijection into its hash h. The lines are `lines`
// cache lines, and the product h * lines names, in its high half, the key's
// line and, in the top bits of its low half, one of the line's 32 buckets.
// The hashes of one bucket of one line lie in an interval at most 2^w
// long, for the width w the number of lines allows, so the low w bits of h
// tell them apart: a line keeps just those, packed, and the bucket and the
// line carry the rest of the key. The key is found again from its bits,
// which grows the set in place.
//
// A line is a header of 32 two-bit counts, one a bucket, and then the fields
// bucket after bucket. A bucket keeps at most three keys and a line
// `lineSlots` in all: a key with no room left goes to the SpillSet, which a
// probe that misses asks only where the key's bucket or line is full, as
// they are when some key went there. Lines are sized to the keys, the
// multiply-shift taking any number of them, and the set grows by an eighth
// once it is nine tenths full: there about one key in twenty-five finds its
// line full, and the spill set stays small. Not by more: right after a growth
// the set is that much emptier, and by a quarter it would take over three
// bytes a key where it now takes at most two and three quarters.
//
// Invariant: every key added is in exactly one place, the fields of its home
// line or the spill set, and only a key whose bucket or line is full when it
// is placed goes to the spill set.
class KeySet {
 public:
  // Whether `key` was added since the set was made or released; asked only
  // of a set with lines (reserved, or with a key added), so that the probe
  // needs no test for them.
  [[gnu::always_inline]] bool contains(std::int32_t key) const {
    const std::uint32_t hash = hashOf(key);
    const Home home = shape_.homeOf(hash);
    const std::uint64_t* line = lineAt(home.line);
    const std::uint64_t header = line[0];
    const unsigned count = countOf(header, home.bucket);
    // The bucket's fields, at most three, compared at once in one window of
    // the line: unsigned flags rather than bools, which GCC tests one by one.
    const std::uint64_t differ =
        windowAt(line, countsBelow(header, home.bucket) * shape_.width) ^ ((hash & shape_.mask) * shape_.repeat);
    const unsigned found =
        (static_cast<unsigned>(count > 0) & static_cast<unsigned>((differ & shape_.mask) == 0)) |
        (static_cast<unsigned>(count > 1) & static_cast<unsigned>(((differ >> shape_.width) & shape_.mask) == 0)) |
        (static_cast<unsigned>(count > 2) & static_cast<unsigned>(((differ >> (2 * shape_.width)) & shape_.mask) == 0));
    return found != 0 || (!spill_.empty() && spilledThere(header, count, hash));
  }

  // Starts loading the line where the probe for `key` begins.
  void prefetchFor(std::int32_t key) const { prefetch(lineAt(shape_.homeOf(hashOf(key)).line)); }

  // Adds `key`, which is not in the set.
  void add(std::int32_t key) {
    if (count_ + 1 > shape_.most) grow(std::max(shape_.lines + shape_.lines / 8, linesFor(count_ + 1)));
    place(hashOf(key));
    ++count_;
  }

  // Room for `count` keys and an eighth more before the set grows, asked
  // before they are added.
  void reserve(std::size_t count) {
    const std::size_t lines = linesFor(count + count / 8);
    if (lines > shape_.lines) grow(lines);
  }

  // Empties the set and gives its pages back.
  void release() { *this = KeySet{}; }

  // Where a key with hash `hash` goes in a set of `lines` lines, and the key
  // of a hash, for the tests.
  struct Home {
    std::size_t line;
    unsigned bucket;
  };
  static Home homeAmong(std::uint32_t hash, std::size_t lines) { return Shape(lines).homeOf(hash); }
  // The lines the set has now, for the tests.
  std::size_t lines() const { return shape_.lines; }
  static std::int32_t keyWithHash(std::uint32_t hash) { return static_cast<std::int32_t>(hash * kUnmix); }
  static constexpr std::size_t kLeastLines = 64;
  static constexpr unsigned kBuckets = 32;

 private:
  static constexpr std::size_t kLineWords = 8;
  static constexpr unsigned kFieldBits = 7 * 64;  // a line but its header
  static constexpr unsigned kBucketMost = 3;      // what two bits count to
  // Odd, so that multiplying by it mixes every bit of a key into the high
  // bits of its hash and is undone by multiplying by its inverse.
  static constexpr std::uint32_t kMix = 0x9E3779B1u;
  static constexpr std::uint32_t kUnmix = [] {
    std::uint32_t inverse = kMix;  // right in the lowest 3 bits; Newton's steps double that
    for (int i = 0; i < 4; ++i) inverse *= 2 - kMix * inverse;
    return inverse;
  }();
  static_assert(kMix * kUnmix == 1);

  static std::uint32_t hashOf(std::int32_t key) { return static_cast<std::uint32_t>(key) * kMix; }

  // What follows from the number of lines: the width of a field, what a
  // line and the whole set hold.
  struct Shape {
    Shape() = default;
    explicit Shape(std::size_t count)
        : lines(count),
          // The bucket of a line spans 2^27 / lines hashes. At least 64
          // lines, so that three fields fit one 64-bit window.
          width(27U - static_cast<unsigned>(std::bit_width(count) - 1)),
          mask((std::uint64_t{1} << width) - 1),
          repeat(1 | std::uint64_t{1} << width | std::uint64_t{1} << (2 * width)),
          lineSlots(std::min(kFieldBits / width, kBuckets * kBucketMost)),
          most(count * lineSlots / 10 * 9) {
      assert(count >= kLeastLines && count < (std::uint64_t{1} << 27));
    }

    Home homeOf(std::uint32_t hash) const {
      const std::uint64_t product = std::uint64_t{hash} * lines;
      // The mask changes nothing but tells the analyser the bucket's bound.
      return {static_cast<std::size_t>(product >> 32), (static_cast<std::uint32_t>(product) >> 27) & (kBuckets - 1)};
    }

    std::size_t lines = 0;
    unsigned width = 0;
    std::uint64_t mask = 0;
    std::uint64_t repeat = 0;  // 1 in each of three fields
    unsigned lineSlots = 0;
    std::size_t most = 0;  // keys before the set grows
  };

  // The least number of lines that holds `count` keys nine tenths full,
  // found by halving: more lines hold more keys, and from a power of two on
  // narrower fields, more of them a line.
  static std::size_t linesFor(std::size_t count) {
    std::size_t low = kLeastLines - 1;  // too few, or the least there is
    std::size_t high = kLeastLines;
    while (Shape(high).most < count) high *= 2;
    while (high - low > 1) {
      const std::size_t middle = low + (high - low) / 2;
      (Shape(middle).most < count ? low : high) = middle;
    }
    return high;
  }

  static unsigned countOf(std::uint64_t header, unsigned bucket) {
    return static_cast<unsigned>(header >> (2 * bucket)) & kBucketMost;
  }
  // The keys of the buckets before `bucket` (0 to 32): the two-bit counts
  // summed in parallel, a hardware count of bits not being at hand in
  // every build.
  static unsigned countsBelow(std::uint64_t header, unsigned bucket) {
    const std::uint64_t below = bucket == kBuckets ? header : header & ((std::uint64_t{1} << (2 * bucket)) - 1);
    std::uint64_t sums = (below & 0x3333333333333333ULL) + ((below >> 2) & 0x3333333333333333ULL);
    sums = (sums + (sums >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((sums * 0x0101010101010101ULL) >> 56);
  }
  // Whether a key of the bucket that holds `count` may have gone to the
  // spill set.
  bool full(std::uint64_t header, unsigned count) const {
    return count == kBucketMost || countsBelow(header, kBuckets) == shape_.lineSlots;
  }

  // Out of the probe's way: only a miss, and one of a full bucket or line, asks.
  [[gnu::noinline]] bool spilledThere(std::uint64_t header, unsigned count, std::uint32_t hash) const {
    return full(header, count) && spill_.contains(static_cast<std::int32_t>(hash));
  }

  const std::uint64_t* lineAt(std::size_t line) const { return &words_[line * kLineWords]; }
  std::uint64_t* lineAt(std::size_t line) { return &words_[line * kLineWords]; }

  // The 64 bits of a line's fields from bit `bit` on, as far as the fields
  // go: the bits past them are the line's own again, not the next line's,
  // which a probe would wait for where it has asked for its own line only.
  static std::uint64_t windowAt(const std::uint64_t* line, unsigned bit) {
    constexpr unsigned kLast = kFieldBits / 64 - 1;
    const std::uint64_t* fields = line + 1;
    const unsigned word = std::min(bit / 64, kLast);
    const unsigned shift = bit % 64;
    return (fields[word] >> shift) | ((fields[std::min(word + 1, kLast)] << 1) << (63 - shift));
  }

  // Puts `field` in at bit `bit` of a line's fields, moving those from there
  // on up by a field: the line has room for it, so none falls off the end.
  void insertField(std::uint64_t* line, unsigned bit, std::uint64_t field) const {
    std::uint64_t* fields = line + 1;
    const unsigned width = shape_.width;
    const unsigned word = bit / 64;
    const unsigned shift = bit % 64;
    for (unsigned i = kFieldBits / 64 - 1; i > word; --i)
      fields[i] = (fields[i] << width) | (fields[i - 1] >> (64 - width));
    const std::uint64_t low = (std::uint64_t{1} << shift) - 1;
    fields[word] = (fields[word] & low) | ((fields[word] & ~low) << width);
    // Bits carried up from below `bit` land within the new field, which is
    // written over them.
    fields[word] = (fields[word] & ~(shape_.mask << shift)) | (field << shift);
    if (shift + width > 64) {
      const unsigned upper = shift + width - 64;
      fields[word + 1] = (fields[word + 1] & ~((std::uint64_t{1} << upper) - 1)) | (field >> (64 - shift));
    }
  }

  // A key with no room in its line, kept by its hash (a bijection of it).
  void spill(std::uint32_t hash) { spill_.add(static_cast<std::int32_t>(hash)); }

  void place(std::uint32_t hash) {
    const Home home = shape_.homeOf(hash);
    std::uint64_t* line = lineAt(home.line);
    const std::uint64_t header = line[0];
    const unsigned count = countOf(header, home.bucket);
    if (full(header, count)) {
      spill(hash);
      return;
    }
    insertField(line, (countsBelow(header, home.bucket) + count) * shape_.width, hash & shape_.mask);
    line[0] = header + (std::uint64_t{1} << (2 * home.bucket));
  }

  // The keys spread over `lines` lines in place. With more lines a hash's
  // line is the same or a later one, so the old lines are read out from the
  // last down and the new ones written from the last down, each once all its
  // keys are known: the hashes come out in falling order, and so do their
  // new lines, and no line is written before it is read. The pages are
  // mapped before anything moves, so memory that runs out there leaves the
  // set whole; the spill set's growth is the one mapping after that, and
  // memory that runs out there ends the run as anywhere else.
  void grow(std::size_t lines) {
    words_.reserve(lines * kLineWords);
    const Shape old = shape_;
    shape_ = Shape(lines);
    const SpillSet spilled = std::exchange(spill_, SpillSet{});
    // Where each bucket's hashes start, past where the line's start: to
    // within one.
    std::uint32_t bucketStarts[kBuckets];
    for (unsigned bucket = 0; bucket < kBuckets; ++bucket)
      bucketStarts[bucket] = old.lines == 0 ? 0 : static_cast<std::uint32_t>((std::uint64_t{bucket} << 27) / old.lines);
    Refill refill(*this, lines);
    std::uint32_t hashes[kBuckets * kBucketMost + 2];  // two past the last bucket's count
    for (std::size_t at = old.lines; at-- > 0;) {
      const unsigned count = readOut(old, bucketStarts, at, hashes);
      for (unsigned i = count; i-- > 0;) refill.take(hashes[i]);
    }
    refill.finish();
    spilled.forEach([this](std::int32_t hash) { place(static_cast<std::uint32_t>(hash)); });
  }

  // The hashes of line `at` of a set of shape `old`, in rising order. Each
  // bucket is read as a probe reads it, three fields at once, and the ones
  // past its count are put last by making them the largest hash: without a
  // branch on the count, which is as likely one as another.
  unsigned readOut(const Shape& old, const std::uint32_t* bucketStarts, std::size_t at, std::uint32_t* hashes) const {
    const std::uint64_t* line = lineAt(at);
    const std::uint64_t header = line[0];
    const std::uint64_t lineFrom = std::uint64_t{at} << 32;
    const auto lineStart = static_cast<std::uint32_t>((lineFrom + old.lines - 1) / old.lines);
    const auto mask = static_cast<std::uint32_t>(old.mask);
    unsigned count = 0;
    for (unsigned bucket = 0; bucket < kBuckets; ++bucket) {
      const unsigned n = countOf(header, bucket);
      // The least hash of the bucket: this one or the next.
      std::uint32_t least = lineStart + bucketStarts[bucket];
      least +=
          static_cast<std::uint32_t>(std::uint64_t{least} * old.lines < (lineFrom | (std::uint64_t{bucket} << 27)));
      const std::uint64_t window = windowAt(line, count * old.width);
      std::uint32_t h[kBucketMost];
      for (unsigned i = 0; i < kBucketMost; ++i) {
        const auto field = static_cast<std::uint32_t>(window >> (i * old.width)) & mask;
        h[i] = i < n ? least + ((field - least) & mask) : ~std::uint32_t{0};
      }
      const std::uint32_t low = std::min(h[0], h[1]);
      const std::uint32_t high = std::max(h[0], h[1]);
      hashes[count] = std::min(low, h[2]);
      hashes[count + 1] = std::min(high, std::max(low, h[2]));
      hashes[count + 2] = std::max(high, h[2]);
      count += n;
    }
    return count;
  }

  // The new lines written from the last down, from hashes taken in falling
  // order: the line they go to is gathered and written whole once a hash
  // for an earlier line comes, and the lines passed over are emptied.
  struct Refill {
    Refill(KeySet& into, std::size_t lines) : set(into), unwritten(lines) {}

    void take(std::uint32_t hash) {
      const Home home = set.shape_.homeOf(hash);
      if (home.line != line) {
        flush();
        line = home.line;
      }
      if (counts[home.bucket] == kBucketMost || total == set.shape_.lineSlots) {
        set.spill(hash);
        return;
      }
      ++counts[home.bucket];
      fields[total++] = hash & set.shape_.mask;
    }

    void finish() {
      flush();
      std::fill_n(set.lineAt(0), unwritten * kLineWords, std::uint64_t{0});
    }

    void flush() {
      if (total == 0) return;
      std::fill_n(set.lineAt(line + 1), (unwritten - line - 1) * kLineWords, std::uint64_t{0});
      std::uint64_t* written = set.lineAt(line);
      std::uint64_t header = 0;
      for (unsigned bucket = 0; bucket < kBuckets; ++bucket) header |= std::uint64_t{counts[bucket]} << (2 * bucket);
      written[0] = header;
      // The fields came in falling order; the line keeps them rising.
      std::uint64_t* word = written + 1;
      std::uint64_t bits = 0;
      unsigned used = 0;
      const unsigned width = set.shape_.width;
      for (unsigned i = total; i-- > 0;) {
        bits |= fields[i] << used;
        used += width;
        if (used >= 64) {
          *word++ = bits;
          used -= 64;
          bits = used == 0 ? 0 : fields[i] >> (width - used);
        }
      }
      while (word != written + kLineWords) {
        *word++ = bits;
        bits = 0;
      }
      unwritten = line;
      total = 0;
      std::fill_n(counts, kBuckets, 0U);
    }

    KeySet& set;
    std::size_t unwritten;  // the lines from here on are written
    std::size_t line = 0;   // the line being gathered
    unsigned total = 0;     // hashes gathered for it
    unsigned counts[kBuckets]{};
    std::uint64_t fields[kBuckets * kBucketMost]{};
  };

  PageArray<std::uint64_t> words_{Pages::Small};
  Shape shape_;
  std::size_t count_ = 0;  // keys added, the spilled ones among them
  SpillSet spill_;         // the keys' hashes that found no room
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
