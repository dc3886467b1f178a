// digit-avl-drawn: reads a zero-terminated list into a height-tracked AVL
// tree ordered by signed digit sum, draws it sideways, and prints the sum of
// the values on its last level.
#include "toolkit/avl/height.h"
#include "toolkit/fast/fingers.h"
#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/draw.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/show/steps.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/keyed_node.h"

namespace {

using namespace tree;

// A negative value has the negated digit sum of its magnitude, so negatives
// sort first. Equal digit sums go right.
constexpr KeyOrder kOrder{digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight};
constexpr DrawStyle kStyle{IndentUnit::FourSpaces, KeyEnd::KeyNewline};

// The sum of the values at level `target` in the subtree at `node`, whose
// level is `level`. Exact heights tell a subtree that does not reach the
// target, which adds nothing and is not walked.
std::int32_t sumaListova(const KeyedHeightNode* node, std::int32_t level, std::int32_t target) {
  if (node == nullptr || level + node->h - 1 < target) return 0;
  const std::int32_t left = sumaListova(node->left, level + 1, target);
  const std::int32_t right = sumaListova(node->right, level + 1, target);
  return level == target ? node->val : wrappingAdd(left, right);
}

int run(Input& in, Output& out) {
  Arena arena;
  KeyedHeightNode* root = nullptr;
  if (out.steps) {  // by ubaci itself, each step told
    traceUntilZero<KeyedHeightNode>(in, out, [&](std::int32_t value) { return keyedHeightLeaf(arena, value, kOrder); });
    return 0;
  }
  // Each value goes where ubaci(root, leaf, kOrder) puts it; its digit sum's
  // finger finds that place without the descent (fast/fingers.h).
  KeyFingers<KeyedHeightNode>& fingers = keyFingersIn<KeyedHeightNode>(arena);
  readUntilZero(
      in, [&](std::int32_t value) { ubaciByFinger(root, keyedHeightLeaf(fingers, value, kOrder), kOrder, fingers); });
  if (out.dot) {
    writeGraph(out, root);
    return 0;
  }
  vizuelniPrikaz(out, root, 0, kStyle);
  writeInt(out, sumaListova(root, 1, visina(root)));
  writeChar(out, '\n');
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "digit-avl-drawn",
    .run = run,
    .form = tree::ListForm::ZeroTerminated,
    .example = "19 28 37 0",
    .prints =
        "Draws the AVL tree ordered by signed digit sum sideways, then prints the sum of the values on "
        "its last level. The tree stays balanced, so its drawing grows little faster than the list, "
        "sorted or not: 10,000 values draw about 1 MB.",
    .builds = tree::Builds::HeightAvl,
    .order = kOrder,
    .drawsTree = true,
    .sum = tree::DotMarks::LastLevel,
    .title = "sum of the last level",
};
}
