// The ways the prefetch gate of fast/batches.h can be forced (toolkit/fast/test_hooks.h),
// named for the traces of tests that run under each: a fault on one way shows
// whatever the clock would have chosen. And the names of the ways counted.
#pragma once

#include "toolkit/fast/test_hooks.h"

namespace treetest {

struct ForcedGate {
  tree::hooks::GateMode mode;
  const char* name;
};

inline constexpr ForcedGate kForcedGates[] = {
    {tree::hooks::GateMode::AlwaysLockstep, "gate forced to lockstep"},
    {tree::hooks::GateMode::AlwaysPlain, "gate forced to plain descents"},
};

inline const char* nameOf(tree::hooks::Taken taken) {
  using tree::hooks::Taken;
  switch (taken) {
    case Taken::LockstepBatch:
      return "batches in lockstep";
    case Taken::PlainBatch:
      return "batches without";
    case Taken::Spine:
      return "along a spine";
    case Taken::PlannedWay:
      return "by a way found ahead";
    case Taken::RefusedPlan:
      return "by another than the way found ahead";
    case Taken::Descent:
      return "by a descent of its own";
    case Taken::Finger:
      return "by a finger";
    case Taken::WithoutFinger:
      return "without a finger";
    case Taken::OwnKeysGrouped:
      return "batches whose own keys descended in lockstep";
    case Taken::OwnKeyPlanned:
      return "own keys by the way found ahead";
    case Taken::OwnKeyRedone:
      return "own keys by another than the way found ahead";
    case Taken::KnownRepeat:
      return "turned away by the repeat filter";
    case Taken::RepeatFilterBuilt:
      return "repeat filter built";
    case Taken::RepeatFilterDropped:
      return "repeat filter dropped";
    case Taken::kCount:
      break;
  }
  return "?";
}

}  // namespace treetest
