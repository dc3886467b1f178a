// Hooks through which the tests and the fuzz targets steer and watch the fast
// paths of fast/batches.h and fast/fingers.h. Those paths must build the trees of the
// plain insertions, so a fast path switched off or refusing its work is seen by
// no check of a tree; and the prefetch gate decides by the clock, so a fault on
// one of its two ways may show in one run and not in the next.
//
// Everything here exists only where TREE_TEST_HOOKS is defined. The build
// defines it for the variants of the toolkit and the programs that the test
// binaries and the fuzz targets link (and for nothing else, so every source of
// such a binary sees the same definitions), never for the programs themselves:
// there TREE_FORCED_GATE(decision) is the decision and the TREE_WITNESS macros
// are nothing, their arguments unread. A witness names the way taken by its
// enumerator in Taken.
#pragma once

#ifdef TREE_TEST_HOOKS

#include <cstddef>
#include <cstdint>

namespace tree::hooks {

// Which batches the builders of fast/batches.h descend in lockstep: as the gate
// decides, every batch, or none.
enum class GateMode : std::uint8_t { Clock, AlwaysLockstep, AlwaysPlain };

// The ways the fast paths take, each counted where it is chosen.
enum class Taken : std::uint8_t {
  LockstepBatch,        // a batch whose descents ran in lockstep
  PlainBatch,           // a batch without
  Spine,                // an insertion along a spine, past its end or down to it
  PlannedWay,           // an insertion by the way found in lockstep
  RefusedPlan,          // a way found in lockstep that no longer led: the insertion went another way
  Descent,              // an insertion by a descent of its own from the root
  Finger,               // an insertion at its key class's finger
  WithoutFinger,        // a key without a finger, given to the specified insertion
  OwnKeysGrouped,       // a batch whose own keys (keys without a finger) descended in lockstep
  OwnKeyPlanned,        // an own key's insertion by the way found in lockstep
  OwnKeyRedone,         // an own key's way that no longer led: the insertion descended afresh
  KnownRepeat,          // a repeat the filter's set knew, turned away without a descent
  RepeatFilterBuilt,    // the filter's set built from the tree, as repeats became common
  RepeatFilterDropped,  // and dropped, as they became rare
  kCount
};

struct Witness {
  std::uint64_t counts[static_cast<std::size_t>(Taken::kCount)]{};
  std::uint64_t operator[](Taken taken) const { return counts[static_cast<std::size_t>(taken)]; }
};

// One test binary runs one thing at a time; the hooks are not for threads.
inline GateMode gateMode = GateMode::Clock;
inline Witness witness;

inline bool forcedGate(bool decision) {
  return gateMode == GateMode::Clock ? decision : gateMode == GateMode::AlwaysLockstep;
}

inline void note(Taken taken, std::uint64_t count = 1) { witness.counts[static_cast<std::size_t>(taken)] += count; }

// Forces the gate while it lives, with the counts started afresh.
class ScopedGateMode {
 public:
  explicit ScopedGateMode(GateMode mode) : saved_(gateMode) {
    gateMode = mode;
    witness = Witness{};
  }
  ~ScopedGateMode() { gateMode = saved_; }
  ScopedGateMode(const ScopedGateMode&) = delete;
  ScopedGateMode& operator=(const ScopedGateMode&) = delete;

 private:
  GateMode saved_;
};

}  // namespace tree::hooks

#define TREE_FORCED_GATE(decision) ::tree::hooks::forcedGate(decision)
#define TREE_WITNESS(taken) ::tree::hooks::note(::tree::hooks::Taken::taken)
#define TREE_WITNESS_COUNT(taken, count) ::tree::hooks::note(::tree::hooks::Taken::taken, count)
#define TREE_WITNESS_EITHER(condition, ifTrue, ifFalse) \
  ::tree::hooks::note((condition) ? ::tree::hooks::Taken::ifTrue : ::tree::hooks::Taken::ifFalse)
#define TREE_WITNESS_IF(condition, taken) \
  ((condition) ? ::tree::hooks::note(::tree::hooks::Taken::taken) : static_cast<void>(0))

#else

#define TREE_FORCED_GATE(decision) (decision)
#define TREE_WITNESS(taken) static_cast<void>(0)
#define TREE_WITNESS_COUNT(taken, count) static_cast<void>(0)
#define TREE_WITNESS_EITHER(condition, ifTrue, ifFalse) static_cast<void>(0)
#define TREE_WITNESS_IF(condition, taken) static_cast<void>(0)

#endif
