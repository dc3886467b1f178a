// value-avl-deepest: reads a zero-terminated list (a word that is not a
// number also ends it) into a height-tracked AVL tree of distinct values, and
// prints the sum of its deepest leaves.
#include "toolkit/avl/height.h"
#include "toolkit/fast/batches.h"
#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/show/steps.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/node.h"

namespace {

using namespace tree;

// A value already in the tree is not inserted again.
constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieReject};

// Pre-order walk over leaves (the root at depth 0): a deeper leaf restarts the
// sum, one at the deepest depth so far adds to it. Only a child as high as
// its parent allows holds leaves of the parent's deepest level; exact heights
// tell it, so the walk goes down those alone and meets no other leaf.
void najdublji(const HeightNode* node, std::int32_t depth, std::int32_t& deepest, std::int32_t& sum) {
  if (node == nullptr) return;
  if (node->left == nullptr && node->right == nullptr) {
    if (depth > deepest) {
      deepest = depth;
      sum = node->val;
    } else if (depth == deepest) {
      sum = wrappingAdd(sum, node->val);
    }
  }
  if (visina(node->left) == node->h - 1) najdublji(node->left, depth + 1, deepest, sum);
  if (visina(node->right) == node->h - 1) najdublji(node->right, depth + 1, deepest, sum);
}

int run(Input& in, Output& out) {
  Arena arena;
  if (out.steps) {  // by ubaci itself, each step told; a repeat is refused before its record is made
    traceUntilZero<HeightNode>(
        in, out, [&](std::int32_t value) { return alociraj(arena, value); }, true);
    return 0;
  }
  // The tree of `root = ubaci(arena, root, value, kOrder)` for each value in
  // turn, reached faster (fast/batches.h). Memory grows with the distinct values
  // only: a repeat is turned away before a record is made for it.
  const HeightNode* root = readTreeInBatches<kOrder>(
      in, [&arena](std::int32_t value) { return alociraj(arena, value); }, true);
  if (out.dot) {  // the deepest leaves are the last level
    writeGraph(out, root);
    return 0;
  }
  std::int32_t deepest = -1;
  std::int32_t sum = 0;
  najdublji(root, 0, deepest, sum);
  writeText(out, "Suma je : ");
  writeInt(out, sum);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "value-avl-deepest",
    .run = run,
    .form = tree::ListForm::ZeroTerminatedOrBadToken,
    .example = "1 2 3 4 5 0",
    .prints =
        "Prints \"Suma je : \" and the sum of the deepest leaves of an AVL tree of the distinct values "
        "read, with no newline.",
    .builds = tree::Builds::HeightAvl,
    .order = kOrder,
    .sum = tree::DotMarks::LastLevel,
    .title = "sum of the deepest leaves",
};
}
