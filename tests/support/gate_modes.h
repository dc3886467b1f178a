// The ways the prefetch gate of avl_fast.h can be forced (toolkit/test_hooks.h),
// named for the traces of tests that run under each: a fault on one way shows
// whatever the clock would have chosen.
#pragma once

#include "toolkit/test_hooks.h"

namespace treetest {

struct ForcedGate {
  tree::hooks::GateMode mode;
  const char* name;
};

inline constexpr ForcedGate kForcedGates[] = {
    {tree::hooks::GateMode::AlwaysLockstep, "gate forced to lockstep"},
    {tree::hooks::GateMode::AlwaysPlain, "gate forced to plain descents"},
};

}  // namespace treetest
