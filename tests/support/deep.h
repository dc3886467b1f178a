// Support for the tests that run programs on trees as high as their input,
// under a small stack, against an expected output worked out on a large one.
#pragma once

#include <sys/resource.h>
#include <functional>

namespace treetest {

// 64 KiB: a recursive walk dies at about 1,000 levels (sooner in a sanitized
// build, whose frames are larger; its runtime starts fine in 16 KiB).
inline constexpr rlim_t kSmallStack = rlim_t{64} * 1024;

// The drawing of a chain grows with the square of its length, so the programs
// that draw their tree (`drawsTree` in the record) take chains this long,
// whose drawings are still a few tens of megabytes.
inline constexpr int kDrawnChain = 4'000;

// Runs `work` on a thread with a 1 GiB stack, far larger than the test's own,
// so that recursing with the height of a tall tree fails in the process under
// test, not here. False when no such thread could be started.
[[nodiscard]] bool onLargeStack(std::function<void()> work);

}  // namespace treetest
