// digit-avl-lastlevel: reads a zero-terminated list into a balance-factor AVL
// tree ordered by digit sum, then prints a separator and the sum of the
// values on the tree's last level.
#include "toolkit/avl/balance.h"
#include "toolkit/fast/fingers.h"
#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/show/steps.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/keyed_node.h"

namespace {

using namespace tree;

// Digits are added from the lowest up to the first zero digit; a value of 9
// or less, negatives included, is its own key. Equal keys go right.
constexpr KeyOrder kOrder{digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight};

// Adds to `sum` the leaves at depth `d` (the root being at depth 1) below
// `node`, whose subtree reaches depth d. Every node at the last level is a
// leaf, so this is the whole last level. Exact factors tell which children
// reach it too, those on the deeper side or both of a level node, so no other
// subtree is visited.
void zbirPoslednjiNivo(const KeyedBalanceNode* node, std::int32_t& sum, std::int32_t d, std::int32_t depth) {
  if (node == nullptr) return;
  if (depth == d && node->left == nullptr && node->right == nullptr) sum = wrappingAdd(sum, node->val);
  if (node->bal <= 0) zbirPoslednjiNivo(node->left, sum, d, depth + 1);
  if (node->bal >= 0) zbirPoslednjiNivo(node->right, sum, d, depth + 1);
}

int run(Input& in, Output& out) {
  Arena arena;
  KeyedBalanceNode* root = nullptr;
  if (out.steps) {  // by dodaj itself, each step told
    traceUntilZero<KeyedBalanceNode>(in, out,
                                     [&](std::int32_t value) { return keyedBalanceLeaf(arena, value, kOrder); });
    return 0;
  }
  // Each value goes where dodaj(root, leaf, kOrder) puts it; a digit sum's
  // finger finds that place without the descent, and the negative values,
  // each its own key, descend together a batch at a time (fast/fingers.h).
  KeyFingers<KeyedBalanceNode>& fingers = keyFingersIn<KeyedBalanceNode>(arena);
  root = readTreeByFingers<kOrder>(in, fingers,
                                   [&fingers](std::int32_t value) { return keyedBalanceLeaf(fingers, value, kOrder); });
  if (out.dot) {
    writeGraph(out, root);
    return 0;
  }
  writeText(out, "\n-----------------\n");
  const std::int32_t d = depthByFactors(root);
  std::int32_t sum = 0;
  zbirPoslednjiNivo(root, sum, d, 1);
  writeChar(out, '\n');
  writeInt(out, sum);
  writeChar(out, '\n');
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "digit-avl-lastlevel",
    .run = run,
    .form = tree::ListForm::ZeroTerminated,
    .example = "12 21 3 0",
    .prints =
        "Prints a separator line and then the sum of the values on the last level of an AVL tree "
        "ordered by digit sum (digits counted up to the first zero digit).",
    .builds = tree::Builds::BalanceAvl,
    .order = kOrder,
    .sum = tree::DotMarks::LastLevel,
    .title = "sum of the last level",
};
}
