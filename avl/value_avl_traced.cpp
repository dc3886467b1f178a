// value-avl-traced: reads a zero-terminated list into a balance-factor AVL
// tree ordered by value, draws it, prints its depth, and traces a walk that
// adds up the values on the last level.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string_view>

#include "toolkit/avl/balance.h"
#include "toolkit/fast/batches.h"
#include "toolkit/fast/prefetch.h"
#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/draw.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/show/steps.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/walk.h"

namespace {

using namespace tree;

// An equal value goes left.
constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieLeft};
constexpr DrawStyle kStyle{IndentUnit::Tab, KeyEnd::KeyNoNewline};

// "dubina - LEVEL, broj - VALUE" and a newline, composed in the output buffer
// at once, in room reserved for the longest such line.
void traceLine(Output& out, std::int32_t level, std::int32_t value) {
  assert(level >= 1 && level < 100);
  constexpr std::string_view kLevel = "dubina - ";
  constexpr std::string_view kValue = ", broj - ";
  char* const start = reserve(out, kLevel.size() + kLongestInt + kValue.size() + kLongestInt + 1);
  char* end = std::copy(kLevel.begin(), kLevel.end(), start);
  // A level is at most the height of a tree, two digits.
  if (level >= 10) *end++ = static_cast<char>('0' + level / 10);
  *end++ = static_cast<char>('0' + level % 10);
  end = std::copy(kValue.begin(), kValue.end(), end);
  end = formatInt(end, value);
  *end++ = '\n';
  out.used += static_cast<std::size_t>(end - start);
}

// Pre-order walk with one trace line per node, counting levels down from the
// root's, the tree's depth `d`, to 1 at the last level, whose values are
// added up and returned. Below the last level there is nothing, so the walk
// over the whole tree in lanes (tree/walk.h) stops where it would.
std::int32_t suma(Output& out, const BalanceNode* root, std::int32_t d) {
  std::int32_t acc = 0;
  walkByFactors<WalkOrder::PreOrder>(root, d, [&](const BalanceNode& node, std::int32_t depth) {
    const std::int32_t level = d - depth;
    traceLine(out, level, node.val);
    // Half the records are on the last level, at random: a choice of the
    // addend, not a branch.
    acc = wrappingAdd(acc, level == 1 ? node.val : 0);
  });
  return acc;
}

int run(Input& in, Output& out) {
  Arena arena;
  if (out.steps) {  // by dodaj itself, each step told
    traceUntilZero<BalanceNode>(in, out, [&](std::int32_t value) { return novi(arena, value); });
    return 0;
  }
  // The tree of `dodaj(arena, root, value, kOrder)` for each value in turn,
  // reached faster (fast/batches.h).
  const BalanceNode* root = readTreeInBatches<kOrder>(in, [&arena](std::int32_t value) { return novi(arena, value); });
  if (out.dot) {
    writeGraph(out, root);
    return 0;
  }
  const std::int32_t d = depthByFactors(root);
  drawByFactors(out, root, d, kStyle);
  writeInt(out, d);
  writeInt(out, suma(out, root, d));
  writeChar(out, '\n');
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "value-avl-traced",
    .run = run,
    .form = tree::ListForm::ZeroTerminated,
    .example = "1 2 3 0",
    .prints =
        "Draws the AVL tree ordered by value sideways, prints its depth, one trace line per node, and "
        "the sum of the values on its last level. The tree stays balanced, so its drawing grows little "
        "faster than the list, sorted or not: 10,000 values draw about 0.5 MB.",
    .builds = tree::Builds::BalanceAvl,
    .order = kOrder,
    .drawsTree = true,
    .sum = tree::DotMarks::LastLevel,
    .title = "sum of the last level",
    .showsLevels = true,
};
}
